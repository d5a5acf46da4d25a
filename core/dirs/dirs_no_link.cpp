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

// The errno of an entry that did not open as a directory: ELOOP for a link,
// ENOTDIR for anything else that is there.
int NotDirErrno(int dirFd, const char *szName) {
    return KindAt(dirFd, szName) == Kind::kLink ? ELOOP : ENOTDIR;
}

// The directory at path below dirFd in one openat2 that follows no link,
// or none (errno not kept: the caller walks then). Only for paths of plain
// parts, since ".." would climb where the walk refuses it.
Fd OpenWhole(int dirFd, std::string_view path) {
    if (path.empty() || path.size() >= PATH_MAX) return Fd();
    for (std::string_view part : Parts(path))
        if (!names::IsComponent(part)) return Fd();
    return OpenNoLinks(dirFd, std::string(path).c_str(), kDirFlags);
}

}  // namespace

// Kept out of line: the one place of the raw call.
__attribute__((noinline)) Fd OpenNoLinks(int dirFd, const char *szPath, int flags) {
    struct open_how how = {};
    how.flags = static_cast<__u64>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return Fd(static_cast<int>(syscall(SYS_openat2, dirFd, szPath, &how, sizeof how)));
}

Kind KindAt(int dirFd, const char *szName) {
    struct stat st;
    if (fstatat(dirFd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Kind::kMissing : Kind::kFailed;
    if (S_ISLNK(st.st_mode)) return Kind::kLink;
    return S_ISDIR(st.st_mode) ? Kind::kDir : Kind::kOther;
}

bool GiveMade(int fd, const Make &make) {
    if (!make.umasked && fchmod(fd, make.mode) != 0) return false;
    return (make.uid == static_cast<uid_t>(-1) && make.gid == static_cast<gid_t>(-1)) ||
           fchown(fd, make.uid, make.gid) == 0;
}

Fd MakeDirAt(int dirFd, const char *szName, const Make &make) {
    if (mkdirat(dirFd, szName, make.mode) != 0) return Fd();
    Fd fd(openat(dirFd, szName, kDirFlags));
    // Best effort, as on file systems without modes or owners.
    if (fd.Ok()) (void)GiveMade(fd.Get(), make);
    return fd;
}

Fd OpenEntry(int dirFd, const char *szName, const Make *make, bool *pMade) {
    if (pMade != nullptr) *pMade = false;
    if (szName == nullptr || !names::IsComponent(szName)) return FailWith(EINVAL);
    Fd fd(openat(dirFd, szName, kDirFlags));
    if (fd.Ok()) return fd;
    int err = errno;
    if (err == ELOOP || err == ENOTDIR) {
        err = NotDirErrno(dirFd, szName);
        if (err == ELOOP || make == nullptr || !make->replaceFile) return FailWith(err);
        if (unlinkat(dirFd, szName, 0) != 0) return Fd();
        err = ENOENT;
    }
    if (err != ENOENT || make == nullptr) return FailWith(err);
    fd = MakeDirAt(dirFd, szName, *make);
    if (fd.Ok()) {
        if (pMade != nullptr) *pMade = true;
        return fd;
    }
    // Another process made it first: then it is entered as found.
    if (errno == EEXIST) fd.Reset(openat(dirFd, szName, kDirFlags));
    if (!fd.Ok() && (errno == ELOOP || errno == ENOTDIR))
        return FailWith(NotDirErrno(dirFd, szName));
    return fd;
}

Fd OpenBelow(int dirFd, std::string_view path, const Make *make) {
    if (!path.empty() && path[0] == '/') return FailWith(EINVAL);
    // A path of plain parts that is all there: one call resolves it as the
    // walk below would, refusing a link anywhere on it. Deep trees name long
    // paths many times, and a walk of one open per part costs the most there.
    // Anything else (a part missing or refused, a kernel without the call)
    // takes the walk, which makes what is missing and tells why.
    Fd dir = OpenWhole(dirFd, path);
    if (dir.Ok()) return dir;
    dir.Reset(openat(dirFd, ".", kDirFlags));
    if (!dir.Ok()) return dir;
    for (std::string_view part : Parts(path)) {
        dir = OpenEntry(dir.Get(), std::string(part).c_str(), make);
        if (!dir.Ok()) return dir;
    }
    return dir;
}

Fd OpenPath(std::string_view path, const Make *make) {
    if (path.empty() || path[0] != '/') return FailWith(EINVAL);
    const Fd root(open("/", kDirFlags));
    if (!root.Ok()) return Fd();
    while (!path.empty() && path[0] == '/') path.remove_prefix(1);
    return OpenBelow(root.Get(), path, make);
}

bool SplitLast(std::string_view path, std::string_view *pParent, std::string_view *pName) {
    const PathCut cut = CutLast(path);
    if (!names::IsComponent(cut.name)) {
        errno = EINVAL;
        return false;
    }
    *pParent = cut.parent;
    *pName = cut.name;
    return true;
}

bool PlaceOf(std::string_view path, Place *pPlace, const Make *make) {
    std::string_view parent, name;
    if (!SplitLast(path, &parent, &name)) return false;
    pPlace->dir = path[0] == '/' ? OpenPath(parent, make) : OpenBelow(AT_FDCWD, parent, make);
    if (!pPlace->dir.Ok()) return false;
    pPlace->name.assign(name);
    return true;
}

bool OpenParent(std::string_view path, Place *pPlace, const Make *make) {
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return false;
    }
    return PlaceOf(path, pPlace, make);
}

Fd OpenFile(std::string_view path, int flags) {
    Place place;
    if (!OpenParent(path, &place)) return Fd();
    return Fd(openat(place.dir.Get(), place.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace qlibc::dirs
