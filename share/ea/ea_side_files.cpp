#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/names.h"
#include "share/ea/ea_internal.h"

bool drav::ea::IsSideFile(const char *szPath) {
    std::string eaDir = EADirOf(szPath);
    struct stat st;
    if (!eaDir.empty() && (lstat(eaDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return false;
    return lstat(szPath, &st) == 0 && S_ISREG(st.st_mode);
}

bool drav::ea::CopySideFile(const char *szFrom, const char *szTo) {
    qlibc::dirs::Place from, to;
    return qlibc::dirs::PlaceOf(szFrom, &from) && qlibc::dirs::PlaceOf(szTo, &to) &&
           qlibc::dirs::CopyFileAt(from.dir.Get(), from.name.c_str(), to.dir.Get(),
                                   to.name.c_str());
}

int drav::ea::UnlinkSideFile(const char *szPath) {
    qlibc::dirs::Place place;
    if (!qlibc::dirs::PlaceOf(szPath, &place)) return -1;
    return unlinkat(place.dir.Get(), place.name.c_str(), 0);
}

int drav::ea::OpenForXattrs(const char *szPath, qlibc::dirs::Place *pPlace) {
    if (!qlibc::dirs::PlaceOf(szPath, pPlace)) return -1;
    qlibc::Fd fd(openat(pPlace->dir.Get(), pPlace->name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.Ok() || fstat(fd.Get(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    return fd.Release();
}

bool drav::ea::IsUserXattrName(const char *szName) {
    static constexpr std::string_view kUser = "user.";
    static constexpr std::string_view kRoots[] = {"security.", "system.", "trusted.", "osx."};
    const std::string_view name(szName);
    if (name.starts_with(kUser)) return name.size() > kUser.size();
    for (std::string_view ns : kRoots)
        if (name.starts_with(ns)) return false;
    return !name.empty();
}

namespace {

constexpr int kSideFileTries = 16;

// Whether an open side file is one root may write: a regular file of one link,
// whose owner (unless any will do) is the folder's or the process's. One link
// is not enough alone: a hard link planted there and removed again after the
// open leaves the other file with one link, its own. So the name it was opened
// by must still be there afterwards (the kernel marks the open entry
// " (deleted)" once that name is gone): then that name was its one link.
bool IsOwnSideFile(int dir, int fd, bool anyOwner) {
    struct stat st, ds;
    if (fstat(fd, &st) != 0 || fstat(dir, &ds) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        (!anyOwner && st.st_uid != ds.st_uid && st.st_uid != geteuid()))
        return false;
    char target[drav::ea::kPathMax + 16];
    const ssize_t n = readlink(qlibc::proc::FdPath(fd).c_str(), target, sizeof(target));
    static constexpr std::string_view kDeleted = " (deleted)";
    return n > 0 && !std::string_view(target, static_cast<size_t>(n)).ends_with(kDeleted);
}

// The side file's descriptor handed out with the caller's own status flags.
int Handed(qlibc::Fd *pFd, int flags) {
    (void)fcntl(pFd->Get(), F_SETFL, flags & (O_APPEND | O_NONBLOCK | O_DIRECT | O_NOATIME));
    return pFd->Release();
}

}  // namespace

int drav::ea::OpenSideFileAt(int dir, const char *szName, int flags, mode_t mode,
                             const char *szShown, bool anyOwner) {
    const int base = (flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) & ~(O_CREAT | O_EXCL | O_TRUNC);
    for (int tries = 0; tries < kSideFileTries; ++tries) {
        qlibc::Fd fd;
        struct stat ls;
        if (fstatat(dir, szName, &ls, AT_SYMLINK_NOFOLLOW) == 0) {
            // Only a regular file is opened at all: a pipe or a device never is.
            if (S_ISREG(ls.st_mode)) fd.Reset(openat(dir, szName, base));
            if (!fd.Ok() && S_ISREG(ls.st_mode) && errno != ELOOP) {
                if (errno == ENOENT) continue;  // gone meanwhile
                return -1;
            }
            // Whose file it is counts only where root is to write it.
            const bool reads = (flags & O_ACCMODE) == O_RDONLY && (flags & O_TRUNC) == 0;
            if (fd.Ok() && IsOwnSideFile(dir, fd.Get(), anyOwner || reads)) {
                if (flags & O_EXCL) {
                    errno = EEXIST;
                    return -1;
                }
                if ((flags & O_TRUNC) && ftruncate(fd.Get(), 0) != 0) return -1;
                return Handed(&fd, flags);
            }
            fd.Reset();
            const bool replace = (flags & O_CREAT) != 0;
            QLIBC_LOG(LOG_ERR, "%s is no side file of its own: %s.", szShown,
                      replace ? "replaced" : "refused");
            if (!replace) {
                QLIBC_ERR(QLIBC_E_OPEN);
                errno = EINVAL;
                return -1;
            }
            // A directory stays (EISDIR): nothing is made in its place.
            if (unlinkat(dir, szName, 0) != 0 && errno != ENOENT) return -1;
        } else if (errno != ENOENT) {
            return -1;
        }
        if ((flags & O_CREAT) == 0) {
            errno = ENOENT;
            return -1;
        }
        // Made new, never opened where another entry appeared meanwhile.
        fd.Reset(openat(dir, szName, base | O_CREAT | O_EXCL, mode));
        if (fd.Ok()) return Handed(&fd, flags);
        if (errno != EEXIST) return -1;
    }
    QLIBC_ERR(QLIBC_E_OPEN);
    errno = EAGAIN;
    return -1;
}

int drav::ea::OpenSideFile(const char *szPath, int flags, mode_t mode, bool anyOwner) {
    qlibc::dirs::Place place;
    if (!qlibc::dirs::PlaceOf(szPath, &place)) return -1;
    return OpenSideFileAt(place.dir.Get(), place.name.c_str(), flags, mode, szPath, anyOwner);
}

void drav::ea::DropLinkAt(int dir, const char *szName) {
    if (qlibc::dirs::KindAt(dir, szName) == qlibc::dirs::Kind::kLink)
        (void)unlinkat(dir, szName, 0);
}

int drav::ea::ChmodAt(int dir, const char *szName, mode_t mode) {
    qlibc::Fd fd(openat(dir, szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return fd.Ok() ? fchmod(fd.Get(), mode) : -1;
}

int drav::ea::OpenEADirOf(const std::string &path, qlibc::dirs::Place *pPlace, bool *pLinked) {
    if (pLinked != nullptr) *pLinked = false;
    const std::string eaDir = EADirOf(path);
    if (eaDir.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (!qlibc::dirs::PlaceOf(eaDir, pPlace)) return -1;
    qlibc::Fd fd = qlibc::dirs::OpenEntry(pPlace->dir.Get(), pPlace->name.c_str());
    if (!fd.Ok() && errno == ELOOP && pLinked != nullptr) *pLinked = true;
    return fd.Release();
}

void drav::ea::NotifyIndex(const DRAV_EA_INDEX_OPT *pOpt, const char *szPath, const char *szOld,
                           int mediaMode, int fileOp) {
    if (pOpt == nullptr || pOpt->mediaIndex == 1) (void)DRAVIndexPathAdd(szPath, szOld, mediaMode);
    if (pOpt == nullptr || pOpt->fileIndex == 1) IndexFIndexAdd(szPath, szOld, fileOp);
}
