#include "core/platform/xattr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/child.h"
#include "core/cxx/file.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "core/platform/seam.h"

namespace qlibc::platform {
namespace {

constexpr std::string_view kUser = "user.";
constexpr const char *kNamespaces[] = {"user.", "trusted.", "security.", "system."};
// The names the fixture keeps under "user." and gives back without it.
constexpr std::string_view kApple = "com.apple.";
constexpr int kForkFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

ssize_t RealList(int fd, char *pList, size_t cbList) {
    return flistxattr(fd, pList, cbList);
}
ssize_t RealGet(int fd, const char *szName, void *pValue, size_t cbValue) {
    return fgetxattr(fd, szName, pValue, cbValue);
}
int RealSet(int fd, const char *szName, const void *pValue, size_t cbValue, int flags) {
    return fsetxattr(fd, szName, pValue, cbValue, flags);
}
// The driver names the fork below the file itself: reached through the
// descriptor's own entry, so no name on the way is looked up again.
int RealOpenFork(int, const char *, int fd, int flags) {
    const std::string fork = qlibc::proc::FdPath(fd) + "/rsrc";
    return open(fork.c_str(), flags | kForkFlags);
}
int RealWriteFork(int dirFd, const char *szName, int fd, const void *pValue, size_t cbValue) {
    const qlibc::Fd rsrc(RealOpenFork(dirFd, szName, fd, O_WRONLY));
    struct stat st;
    if (!rsrc.Ok() || fstat(rsrc.Get(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        errno = EINVAL;
        return -1;
    }
    return ftruncate(rsrc.Get(), 0) == 0 && qlibc::WriteAll(rsrc.Get(), pValue, cbValue) ? 0 : -1;
}

std::string FixtureName(const char *szName) {
    for (const char *ns : kNamespaces)
        if (std::string_view(szName).starts_with(ns)) return szName;
    return std::string(kUser) + szName;
}

ssize_t FixtureList(int fd, char *pList, size_t cbList) {
    ssize_t n = flistxattr(fd, pList, cbList);
    if (n <= 0 || cbList == 0) return n;
    // Gives "user.com.apple.X" back as "com.apple.X": only shorter, so in place.
    std::string out;
    for (ssize_t at = 0; at < n;) {
        std::string_view name(pList + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        if (name.starts_with(kUser) && name.substr(kUser.size()).starts_with(kApple))
            name.remove_prefix(kUser.size());
        out.append(name);
        out.push_back('\0');
    }
    memcpy(pList, out.data(), out.size());
    return static_cast<ssize_t>(out.size());
}
ssize_t FixtureGet(int fd, const char *szName, void *pValue, size_t cbValue) {
    return fgetxattr(fd, FixtureName(szName).c_str(), pValue, cbValue);
}
int FixtureSet(int fd, const char *szName, const void *pValue, size_t cbValue, int flags) {
    return fsetxattr(fd, FixtureName(szName).c_str(), pValue, cbValue, flags);
}
int FixtureOpenFork(int dirFd, const char *szName, int, int flags) {
    return openat(dirFd, (std::string(szName) + ".rsrc").c_str(), flags | kForkFlags);
}

// The sibling is an entry of a share's folder, where a hard link to any file
// of the volume can be planted and taken away again between a check and a
// write: the value goes into a file of this call's own, put at the name in
// one step, and what was there (the old fork, or a plant) keeps its bytes.
int FixtureWriteFork(int dirFd, const char *szName, int, const void *pValue, size_t cbValue) {
    const std::string fork = std::string(szName) + ".rsrc";
    struct stat st;
    if (fstatat(dirFd, fork.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    std::string temp;
    const qlibc::Fd made(qlibc::file::MakeTempAt(dirFd, ("." + fork + ".XXXXXX").c_str(), &temp));
    if (!made.Ok()) return -1;
    (void)fchmod(made.Get(), st.st_mode & 07777);
    (void)fchown(made.Get(), st.st_uid, st.st_gid);
    if (!qlibc::WriteAll(made.Get(), pValue, cbValue) ||
        renameat(dirFd, temp.c_str(), dirFd, fork.c_str()) != 0) {
        const int err = errno;
        (void)unlinkat(dirFd, temp.c_str(), 0);
        errno = err;
        return -1;
    }
    return 0;
}

const XattrOps kReal = {RealList, RealGet, RealSet, RealOpenFork, RealWriteFork};
const XattrOps kFixture = {FixtureList, FixtureGet, FixtureSet, FixtureOpenFork, FixtureWriteFork};
constinit Seam<XattrOps> g_seam(kReal, &kFixture);

}  // namespace

const XattrOps &Xattr() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
