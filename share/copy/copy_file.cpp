// One regular file: rename or copy, the checks of the destination, the data,
// the finishing steps and, for a move, the source's removal once the copy is
// on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cxx/euid.h"
#include "core/cxx/owners.h"
#include "share/copy/copy_internal.h"

namespace drav::copy {

namespace {

// The log lines of the effective uid made 0 for the time update.
void LogTimesEuid(qlibc::EuidStep step, uid_t uid, int err) {
    if (step == qlibc::EuidStep::kRaise)
        QLIBC_LOG(LOG_ERR, "Failed to seteuid to %d(errno:%d %m)", 0, err);
    else
        QLIBC_LOG(LOG_ERR, "Failed to seteuid %d(errno:%d %m)", static_cast<int>(uid), err);
}

// The code of a failed open of the destination.
int DestinationOpenCode(int err, const char *szDst) {
    switch (err) {
        case EISDIR:
            return DRAV_E_COPY_ISDIR;
        case EPERM:
        case EACCES:
            return QLIBC_E_ACCESS;
        case ENAMETOOLONG:
            return DRAV_E_EA_NAMELEN;
        case EROFS:
            return QLIBC_E_ROFS;
        default:
            QLIBC_LOG(LOG_ERR, "open dst: [%s] is not a regular file [(%d)%m]", szDst, err);
            return DRAV_E_COPY_SYSTEM;
    }
}

// Everything about one file copy that its steps share.
struct FileCopy {
    CopyJob &job;
    const DRAV_COPY_OPTION &opt;
    At src, dst;
    int srcFs, dstFs, inShare;
    bool fromWalk;
    qlibc::Fd srcFd{-1}, dstFd{-1};
    bool created = false;  // the destination file is ours to remove on failure
    bool copied = false;   // a copy (not a rename) was made
    bool taken = false;    // the source was copied, or kept out by the destination's rule
    DRAVSTAT st{};
    struct stat asRead {};  // the source as it was opened, before its data was read

    // The destination removed after a failed copy, so that none is left half.
    void RemoveDestination() {
        if (!created) return;
        if (unlinkat(dst.dir, dst.name.c_str(), 0) != 0 && errno != ENOENT)
            QLIBC_LOG(LOG_ERR, "remove dst: [%s] error(%d)%m", dst.path.c_str(), errno);
        created = false;
    }

    // The rename: 1 renamed, 0 go on copying, -1 failed, 2 done (an existing
    // destination kept).
    int Rename() {
        struct stat ls;
        if (fstatat(dst.dir, dst.name.c_str(), &ls, AT_SYMLINK_NOFOLLOW) == 0) {
            if (opt.overwrite == -1) return QLIBC_FAIL(DRAV_E_COPY_EXISTS);
            if (opt.overwrite == 0) return 2;
        }
        if (renameat(src.dir, src.name.c_str(), dst.dir, dst.name.c_str()) == 0) return 1;
        int err = errno;
        switch (err) {
            case EXDEV:
                return 0;
            case EISDIR:
                return QLIBC_FAIL(DRAV_E_COPY_ISDIR);
            case EACCES:
            case EROFS:
            case EPERM:
                return QLIBC_FAIL(QLIBC_E_ACCESS);
            case ENOENT:
                return QLIBC_FAIL(QLIBC_E_NOENT);
            case ENAMETOOLONG:
                return QLIBC_FAIL(DRAV_E_EA_NAMELEN);
            default:
                QLIBC_LOG(LOG_ERR, "rename [%s] to [%s] fail (%d)%m", src.path.c_str(),
                          dst.path.c_str(), err);
                return QLIBC_FAIL(DRAV_E_COPY_SYSTEM);
        }
    }

    // After a rename: the owner as root gives it, the whole size reported.
    void Renamed() {
        struct stat ds;
        if (fstatat(dst.dir, dst.name.c_str(), &ds, AT_SYMLINK_NOFOLLOW) != 0) {
            QLIBC_LOG(LOG_ERR, "failed to get size of [%s], reason=[(%d)%m]", dst.path.c_str(),
                      errno);
            ds.st_size = 0;
        }
        if (srcFs != kFat && job.given && opt.keepOwner == 0 && geteuid() == 0) {
            uid_t uid = 0;
            gid_t gid = 0;
            DRAVSTAT none{};
            (void)OwnerFor(opt, none, &uid, &gid);
            if (fchownat(dst.dir, dst.name.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) != 0)
                QLIBC_LOG(LOG_ERR, "failed to chown destination to uid=%u, gid=%u, errno=%d/%m",
                          uid, gid, errno);
        }
        if (opt.pfnProgress != nullptr) opt.pfnProgress(ds.st_size, 0);
    }

    // Whether the destination now at its name is the source itself.
    bool SameAsSource() const {
        struct stat ds;
        return fstatat(dst.dir, dst.name.c_str(), &ds, AT_SYMLINK_NOFOLLOW) == 0 &&
               ds.st_dev == st.st_dev && ds.st_ino == st.st_ino;
    }

    // The destination opened, never through a link; 1 opened, 0 an
    // existing file kept (the source itself among them), -1.
    int OpenDestination() {
        const mode_t mode = st.st_mode & 07777;
        const int base = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        bool asked = false;
        for (;;) {
            dstFd.Reset(openat(dst.dir, dst.name.c_str(), base | O_CREAT | O_EXCL, mode));
            if (dstFd.Ok()) {
                created = true;
                break;
            }
            int err = errno;
            if (err != EEXIST) return QLIBC_FAIL(DestinationOpenCode(err, dst.path.c_str()));
            // Only a name that was there can be the source's own.
            if (!asked && SameAsSource()) return 0;
            if (opt.overwrite == 1) {
                // The existing file is truncated only once every check passed.
                dstFd.Reset(openat(dst.dir, dst.name.c_str(), base));
                if (!dstFd.Ok()) return QLIBC_FAIL(DestinationOpenCode(errno, dst.path.c_str()));
                break;
            }
            if (opt.pfnNewName != nullptr) {
                char other[kPathMax];
                if (asked || opt.pfnNewName(dst.path.c_str(), other, sizeof(other)) != 0)
                    return QLIBC_FAIL(DRAV_E_COPY_NONAME);
                asked = true;
                Retarget(&dst, other);
                continue;
            }
            if (opt.overwrite == -1) return QLIBC_FAIL(DRAV_E_COPY_EXISTS);
            return 0;
        }
        // A file made here is regular; an existing device or pipe opened
        // without blocking is no place for a copy.
        if (created) return 1;
        struct stat ds;
        int err = EINVAL;
        if (fstat(dstFd.Get(), &ds) != 0)
            err = errno;
        else if (S_ISREG(ds.st_mode))
            return 1;
        errno = err;
        QLIBC_LOG(LOG_ERR, "open dst: [%s] is not a regular file [(%d)%m]", dst.path.c_str(), err);
        return QLIBC_FAIL(DRAV_E_COPY_SYSTEM);
    }

    // FAT's size limit and room on the destination.
    int CheckRoom() {
        if (dstFs == kFat && st.st_size >= kFatLimit) return QLIBC_FAIL(DRAV_E_COPY_FAT_SIZE);
        if (st.st_size <= kRoomCheckAbove) return 0;
        struct statfs fs;
        if (fstatfs(dstFd.Get(), &fs) != 0) {
            QLIBC_LOG(LOG_ERR, "fstatfs failed. errno=%d/%m", errno);
            return 0;
        }
        unsigned long long room = static_cast<unsigned long long>(fs.f_bavail) *
                                  static_cast<unsigned long long>(fs.f_bsize);
        if (room < static_cast<unsigned long long>(st.st_size)) return QLIBC_FAIL(QLIBC_E_NOSPACE);
        return 0;
    }

    // The mend of the copy or move: owner, SMB bits, times, ACL; for a move
    // the data and the new name are on disk before the source may go.
    int Finish() {
        uid_t uid = 0;
        gid_t gid = 0;
        // Asked once for the owner and the raise for the times.
        const bool root = geteuid() == 0;
        if (dstFs != kFat && OwnerFor(opt, st, root, &uid, &gid) &&
            fchown(dstFd.Get(), uid, gid) != 0)
            QLIBC_LOG(LOG_ERR, "failed to fchown destination to uid=%u, gid=%u, errno=%d/%m", uid,
                      gid, errno);
        SetSmbBits(dstFd.Get(), dst.path.c_str(), st, LOG_DEBUG);
        if (root) {
            SetTimes(dstFd.Get(), dst.path.c_str(), st);
        } else {
            qlibc::RootEuid raised(true, LogTimesEuid);
            SetTimes(dstFd.Get(), dst.path.c_str(), st);
        }
        CopyAcl(opt, srcFd.Get(), dstFd.Get(), src.path.c_str(), dst.path.c_str());
        if (opt.move == 1 && !Durable()) return -1;
        return 0;
    }

    // The copy and its directory entry synced: false with the code recorded.
    bool Durable() {
        if (fsync(dstFd.Get()) != 0) {
            int code = WriteErrorCode(errno);
            QLIBC_LOG(LOG_ERR, "fsync [%s] failed, errno=%d/%m", dst.path.c_str(), errno);
            QLIBC_ERR(code != 0 ? code : DRAV_E_COPY_SYSTEM);
            return false;
        }
        if (!SyncParentOf(dst)) {
            QLIBC_ERR(DRAV_E_COPY_SYSTEM);
            return false;
        }
        return true;
    }

    // The whole copy; the caller reports a failure and removes the source.
    int Copy() {
        if (srcFs == kUnknownFs && !FsTypeOf(src.path.c_str(), &srcFs)) return -1;
        if (opt.move == 1) {
            int r = Rename();
            if (r == 2) return 0;
            if (r < 0) return -1;
            if (r == 1) {
                Renamed();
                CopySideFiles(opt, src.path.c_str(), dst.path.c_str(), srcFs, dstFs, inShare);
                return 0;
            }
        }
        if (dstFs == kUnknownFs && !ParentFsTypeOf(dst.path.c_str(), &dstFs)) return -1;
        if (dstFs == kFat) {
            char safe[kPathMax];
            if (!FatSafeName(dst.path.c_str(), safe, true)) return -1;
            Retarget(&dst, safe);
        }
        int srcFlags = O_RDONLY | O_NONBLOCK | (fromWalk ? O_NOFOLLOW : 0);
        // The plain status only for a move's record of what it took.
        srcFd.Reset(OpenRegularAt(src.dir, src.name.c_str(), src.path.c_str(), srcFlags, 0644,
                                  job.taken != nullptr ? &asRead : nullptr, &st));
        if (!srcFd.Ok()) {
            if (errno == EACCES) return QLIBC_FAIL(QLIBC_E_ACCESS);
            QLIBC_LOG(LOG_ERR, "failed to check [%s] [(%d)%m]", src.path.c_str(), errno);
            return QLIBC_FAIL(DRAV_E_COPY_SYSTEM);
        }
        int opened = OpenDestination();
        if (opened <= 0) {
            taken = opened == 0;
            return opened;
        }
        if (CheckRoom() != 0 || (!created && ftruncate(dstFd.Get(), 0) != 0 && Fail(errno))) {
            RemoveDestination();
            return -1;
        }
        const int data =
            created ? CopyFreshFd(srcFd.Get(), dstFd.Get(), st, opt.pfnProgress, opt.pfnCancel)
                    : DRAVCopyFileCopyFd(srcFd.Get(), dstFd.Get(), st.st_size, opt.pfnProgress,
                                         opt.pfnCancel);
        if (data != 0) {
            created = true;  // a truncated file of the caller's is no copy either
            RemoveDestination();
            if (QLIBCErrGet() == DRAV_E_COPY_CANCELLED) {
                job.cancelled = true;
                return 0;
            }
            return -1;
        }
        copied = true;
        if (Finish() != 0) {
            copied = false;
            created = true;
            RemoveDestination();
            return -1;
        }
        CopySideFiles(opt, src, dst, dstFd.Get(), false, srcFs, dstFs, inShare);
        taken = true;
        return 0;
    }

    // A failed truncation recorded: always true.
    bool Fail(int err) {
        int code = WriteErrorCode(err);
        QLIBC_ERR(code != 0 ? code : DRAV_E_COPY_SYSTEM);
        return true;
    }
};

}  // namespace

int CopyFile(CopyJob &job, const At &src, const At &dst, int srcFs, int dstFs, int inShare,
             bool fromWalk) {
    FileCopy copy{job, job.opt, src, dst, srcFs, dstFs, inShare, fromWalk};
    int result = copy.Copy();
    if (result != 0) job.Failed(src.path.c_str(), QLIBCErrGet());
    if (result == 0 && copy.taken && job.taken != nullptr) job.taken->Add(copy.asRead);
    if (result == 0 && job.opt.move == 1 && copy.copied && !job.AskCancel() &&
        unlinkat(src.dir, src.name.c_str(), 0) != 0 && errno != ENOENT)
        QLIBC_LOG(LOG_ERR, "failed to remove(%s), reason=[(%d)%m]", src.path.c_str(), errno);
    return result;
}

}  // namespace drav::copy
