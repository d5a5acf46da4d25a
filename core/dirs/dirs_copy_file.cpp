#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/fs.h"
#include "core/cxx/io.h"
#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "core/dirs/dirs_internal.h"
#include "core/file/file_internal.h"

namespace qlibc::dirs {
namespace {

constexpr char kTempTemplate[] = ".copy.XXXXXX";
constexpr char kTempPrefix[] = ".copy.";

bool CopyData(int src, int dst) {
    const CopyEnd end = CopyFd(src, dst);
    // A destination that takes nothing more is full.
    if (end == CopyEnd::kWriteFailed && errno == 0) errno = ENOSPC;
    return end == CopyEnd::kDone;
}

// What the copy keeps as keep says, from the source open as src, its status
// and the destination's (dst null when none was a regular file): cp -a's
// owner, mode, attributes and times, else cp -f's owner and mode of the file
// replaced, or the source's mode under the umask for a new file.
Kept KeptOf(int src, const struct stat &st, const struct stat *dst, const CopyKeep &keep) {
    Kept kept;
    if (keep.all) {
        kept = {.owner = &st,
                .mode = st.st_mode & 07777,
                .attrsFrom = keep.attributes ? src : -1,
                .times = &st};
    } else if (dst != nullptr) {
        kept = {.owner = dst, .mode = dst->st_mode & 07777};
    } else {
        kept.mode = st.st_mode & 0777 & ~qlibc::Umask();
    }
    if (keep.mode != static_cast<mode_t>(-1)) kept.mode = keep.mode;
    return kept;
}

// The source, a regular file, opened without following a link: its status into *pSt.
Fd OpenSource(int dir, const char *szName, struct stat *pSt) {
    Fd src(openat(dir, szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!src.Ok() || fstat(src.Get(), pSt) != 0) return Fd();
    if (!S_ISREG(pSt->st_mode)) return FailWith(S_ISDIR(pSt->st_mode) ? EISDIR : EINVAL);
    return src;
}

// A file of dir without a name (O_TMPFILE, mode 0600), or none where the file
// system makes none.
Fd OpenUnnamed(int dir) {
    return Fd(openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
}

// The file open as fd, made by OpenUnnamed, given the name szName in dir,
// where nothing may be (EEXIST). Root links a descriptor itself; without
// that right (ENOENT) the kernel's link to it does.
bool LinkIn(int fd, int dir, const char *szName) {
    if (linkat(fd, "", dir, szName, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT) return false;
    return linkat(AT_FDCWD, qlibc::proc::FdPath(fd).c_str(), dir, szName, AT_SYMLINK_FOLLOW) == 0;
}

bool Fill(int src, int out, const struct stat &st, const struct stat *dst, const CopyKeep &keep) {
    if (!CopyData(src, out)) return false;
    return KeepAttributes({.fd = out}, KeptOf(src, st, dst, keep));
}

// The copy through a temporary of MakeTempAt renamed over szName.
bool CopyByRename(int src, int dir, const char *szName, const struct stat &st,
                  const struct stat *dst, const CopyKeep &keep) {
    std::string temp;
    Fd out(file::MakeTempAt(dir, kTempTemplate, &temp));
    if (!out.Ok()) return false;
    const bool done = Fill(src, out.Get(), st, dst, keep) && close(out.Release()) == 0 &&
                      renameat(dir, temp.c_str(), dir, szName) == 0;
    if (done) return true;
    const int err = errno;
    (void)unlinkat(dir, temp.c_str(), 0);
    errno = err;
    return false;
}

}  // namespace

bool CopyFileAt(int srcDir, const char *srcName, int dstDir, const char *dstName,
                const CopyKeep &keep) {
    if (srcName == nullptr || dstName == nullptr || !names::IsComponent(srcName) ||
        !names::IsComponent(dstName)) {
        errno = EINVAL;
        return false;
    }
    struct stat srcSt;
    const Fd src(OpenSource(srcDir, srcName, &srcSt));
    if (!src.Ok()) return false;
    struct stat dstSt;
    bool dstThere = false, dstRegular = false;
    if (fstatat(dstDir, dstName, &dstSt, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(dstSt.st_mode)) {
            errno = EISDIR;
            return false;
        }
        dstThere = true;
        dstRegular = S_ISREG(dstSt.st_mode);
    } else if (errno != ENOENT) {
        return false;
    }
    // What a killed copy left: its lock is free.
    file::SweepDeadTemps(dstDir, kTempPrefix);
    const struct stat *dst = dstRegular ? &dstSt : nullptr;
    // A new name takes the copy in one link once it is whole; a name in use
    // is replaced by a rename, which needs a name to rename.
    if (!dstThere) {
        Fd out(OpenUnnamed(dstDir));
        if (out.Ok()) {
            if (!Fill(src.Get(), out.Get(), srcSt, dst, keep)) return false;
            if (LinkIn(out.Get(), dstDir, dstName)) return true;
            if (errno != EEXIST) return false;
            // Made meanwhile: replaced as any name in use is.
            if (lseek(src.Get(), 0, SEEK_SET) != 0) return false;
        }
    }
    return CopyByRename(src.Get(), dstDir, dstName, srcSt, dst, keep);
}

bool CopyFileNew(int srcDir, const char *srcName, int dstDir, const char *dstName,
                 struct stat *pSt) {
    const Fd src(OpenSource(srcDir, srcName, pSt));
    if (!src.Ok()) return false;
    const CopyKeep keep{.all = true, .attributes = true};
    Fd out(OpenUnnamed(dstDir));
    if (out.Ok())
        return Fill(src.Get(), out.Get(), *pSt, nullptr, keep) &&
               LinkIn(out.Get(), dstDir, dstName);
    out.Reset(openat(dstDir, dstName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.Ok()) return false;
    if (Fill(src.Get(), out.Get(), *pSt, nullptr, keep) && close(out.Release()) == 0) return true;
    const int err = errno;
    (void)unlinkat(dstDir, dstName, 0);
    errno = err;
    return false;
}

}  // namespace qlibc::dirs
