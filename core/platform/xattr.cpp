#include "core/platform/xattr.h"

#include <fcntl.h>
#include <sys/xattr.h>

#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/child.h"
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

const XattrOps kReal = {RealList, RealGet, RealSet, RealOpenFork};
const XattrOps kFixture = {FixtureList, FixtureGet, FixtureSet, FixtureOpenFork};
constinit Seam<XattrOps> g_seam(kReal, &kFixture);

}  // namespace

const XattrOps &Xattr() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
