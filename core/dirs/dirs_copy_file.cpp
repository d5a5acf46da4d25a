#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/io.h"
#include "core/cxx/names.h"
#include "core/cxx/owners.h"

namespace qlibc::dirs {
namespace {

// A fresh entry of dir for the copy, made O_EXCL with mode 0600: its
// descriptor and name, or -1 with errno.
int OpenFresh(int dir, std::string *pName) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        unsigned char rnd[8];
        if (getrandom(rnd, sizeof(rnd), 0) != static_cast<ssize_t>(sizeof(rnd))) return -1;
        std::string name = ".copy.";
        for (unsigned char c : rnd) name += kChars[c % (sizeof(kChars) - 1)];
        const int fd =
            openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *pName = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool CopyData(int src, int dst) {
    const CopyEnd end = CopyFd(src, dst);
    // A destination that takes nothing more is full.
    if (end == CopyEnd::kWriteFailed && errno == 0) errno = ENOSPC;
    return end == CopyEnd::kDone;
}

mode_t Umask() {
    const mode_t mask = umask(0);
    (void)umask(mask);
    return mask;
}

// Mode, owner and times of the copy open as fd, from the source's status and
// the destination's (dst null when none was a regular file). An owner that
// the file system cannot take is no failure, as cp has it.
bool Finish(int fd, const struct stat &src, const struct stat *dst, const CopyKeep &keep) {
    mode_t mode;
    if (keep.all) {
        if (fchown(fd, src.st_uid, src.st_gid) != 0 && errno != EPERM && errno != EINVAL)
            return false;
        mode = src.st_mode & 07777;
    } else if (dst != nullptr) {
        if (fchown(fd, dst->st_uid, dst->st_gid) != 0 && errno != EPERM && errno != EINVAL)
            return false;
        mode = dst->st_mode & 07777;
    } else {
        mode = src.st_mode & 0777 & ~Umask();
    }
    if (keep.mode != static_cast<mode_t>(-1)) mode = keep.mode;
    // After the owner: a change of owner drops the set-id bits.
    if (fchmod(fd, mode) != 0) return false;
    if (keep.all) {
        const struct timespec times[2] = {src.st_atim, src.st_mtim};
        if (futimens(fd, times) != 0) return false;
    }
    return true;
}

}  // namespace

bool CopyFileAt(int srcDir, const char *srcName, int dstDir, const char *dstName,
                const CopyKeep &keep) {
    if (srcName == nullptr || dstName == nullptr || !names::IsComponent(srcName) ||
        !names::IsComponent(dstName)) {
        errno = EINVAL;
        return false;
    }
    Fd src(openat(srcDir, srcName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!src.Ok()) return false;
    struct stat srcSt;
    if (fstat(src.Get(), &srcSt) != 0) return false;
    if (!S_ISREG(srcSt.st_mode)) {
        errno = S_ISDIR(srcSt.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    struct stat dstSt;
    bool dstRegular = false;
    if (fstatat(dstDir, dstName, &dstSt, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(dstSt.st_mode)) {
            errno = EISDIR;
            return false;
        }
        dstRegular = S_ISREG(dstSt.st_mode);
    } else if (errno != ENOENT) {
        return false;
    }
    std::string temp;
    Fd out(OpenFresh(dstDir, &temp));
    if (!out.Ok()) return false;
    const bool done = CopyData(src.Get(), out.Get()) &&
                      Finish(out.Get(), srcSt, dstRegular ? &dstSt : nullptr, keep) &&
                      close(out.Release()) == 0 &&
                      renameat(dstDir, temp.c_str(), dstDir, dstName) == 0;
    if (done) return true;
    const int err = errno;
    (void)unlinkat(dstDir, temp.c_str(), 0);
    errno = err;
    return false;
}

}  // namespace qlibc::dirs
