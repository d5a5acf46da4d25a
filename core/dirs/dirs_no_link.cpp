#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include "core/cxx/dirs.h"
#include "core/cxx/names.h"
#include "core/cxx/paths.h"
#include "core/dirs/dirs_internal.h"

namespace qlibc::dirs {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The errno of an entry that did not open as a directory: ELOOP for a link,
// ENOTDIR for anything else that is there.
int NotDirErrno(int dirFd, const char *szName) {
    return KindAt(dirFd, szName) == Kind::kLink ? ELOOP : ENOTDIR;
}

// The directory at path below dirFd in one openat2 that follows no link,
// or -1 (errno not kept: the caller walks then). Only for paths of plain
// parts, since ".." would climb where the walk refuses it.
int OpenWhole(int dirFd, std::string_view path) {
    if (path.empty() || path.size() >= PATH_MAX) return -1;
    for (std::string_view part : Parts(path))
        if (!names::IsComponent(part)) return -1;
    const std::string whole(path);
    struct open_how how = {};
    how.flags = kDirFlags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, dirFd, whole.c_str(), &how, sizeof how));
}

}  // namespace

Kind KindAt(int dirFd, const char *szName) {
    struct stat st;
    if (fstatat(dirFd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Kind::kMissing : Kind::kFailed;
    if (S_ISLNK(st.st_mode)) return Kind::kLink;
    return S_ISDIR(st.st_mode) ? Kind::kDir : Kind::kOther;
}

int OpenEntry(int dirFd, const char *szName, const Make *make, bool *pMade) {
    if (pMade != nullptr) *pMade = false;
    if (szName == nullptr || !names::IsComponent(szName)) {
        errno = EINVAL;
        return -1;
    }
    int fd = openat(dirFd, szName, kDirFlags);
    if (fd >= 0) return fd;
    int err = errno;
    if (err == ELOOP || err == ENOTDIR) {
        err = NotDirErrno(dirFd, szName);
        if (err == ELOOP || make == nullptr || !make->replaceFile) {
            errno = err;
            return -1;
        }
        if (unlinkat(dirFd, szName, 0) != 0) return -1;
        err = ENOENT;
    }
    if (err != ENOENT || make == nullptr) {
        errno = err;
        return -1;
    }
    // Another process may make it first: then it is entered as found.
    const bool made = mkdirat(dirFd, szName, make->mode) == 0;
    if (!made && errno != EEXIST) return -1;
    fd = openat(dirFd, szName, kDirFlags);
    if (fd < 0) {
        errno = (errno == ELOOP || errno == ENOTDIR) ? NotDirErrno(dirFd, szName) : errno;
        return -1;
    }
    if (made) {
        if (pMade != nullptr) *pMade = true;
        // Best effort, as on file systems without modes or owners.
        if (!make->umasked) (void)fchmod(fd, make->mode);
        if (make->uid != static_cast<uid_t>(-1) || make->gid != static_cast<gid_t>(-1))
            (void)fchown(fd, make->uid, make->gid);
    }
    return fd;
}

int OpenBelow(int dirFd, std::string_view path, const Make *make) {
    if (!path.empty() && path[0] == '/') {
        errno = EINVAL;
        return -1;
    }
    // A path of plain parts that is all there: one call resolves it as the
    // walk below would, refusing a link anywhere on it. Deep trees name long
    // paths many times, and a walk of one open per part costs the most there.
    // Anything else (a part missing or refused, a kernel without the call)
    // takes the walk, which makes what is missing and tells why.
    const int fd = OpenWhole(dirFd, path);
    if (fd >= 0) return fd;
    Fd dir(openat(dirFd, ".", kDirFlags));
    if (!dir.Ok()) return -1;
    for (std::string_view part : Parts(path)) {
        const int next = OpenEntry(dir.Get(), std::string(part).c_str(), make);
        if (next < 0) return -1;
        dir.Reset(next);
    }
    return dir.Release();
}

int OpenPath(std::string_view path, const Make *make) {
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return -1;
    }
    Fd root(open("/", kDirFlags));
    if (!root.Ok()) return -1;
    while (!path.empty() && path[0] == '/') path.remove_prefix(1);
    return OpenBelow(root.Get(), path, make);
}

bool SplitLast(std::string_view path, std::string_view *pParent, std::string_view *pName) {
    const PathCut cut = CutLast(path);
    if (path.empty() || path[0] != '/' || !names::IsComponent(cut.name)) {
        errno = EINVAL;
        return false;
    }
    *pParent = cut.parent;
    *pName = cut.name;
    return true;
}

bool PlaceOf(std::string_view path, Place *pPlace, const Make *make) {
    const PathCut cut = CutLast(path);
    if (!names::IsComponent(cut.name)) {
        errno = EINVAL;
        return false;
    }
    const int fd =
        path[0] == '/' ? OpenPath(cut.parent, make) : OpenBelow(AT_FDCWD, cut.parent, make);
    if (fd < 0) return false;
    pPlace->dir.Reset(fd);
    pPlace->name.assign(cut.name);
    return true;
}

bool OpenParent(std::string_view path, Place *pPlace, const Make *make) {
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return false;
    }
    return PlaceOf(path, pPlace, make);
}

int OpenFile(std::string_view path, int flags) {
    Place place;
    if (!OpenParent(path, &place)) return -1;
    return openat(place.dir.Get(), place.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace qlibc::dirs
