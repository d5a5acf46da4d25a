// One directory level of a copy or move: rename first when moving, else the
// destination directory made or merged into, the entries walked, the directory
// finished and, for a move, the emptied source removed. Each level is reached
// from the descriptors of the level above, so a link swapped into either tree,
// or above it, during the copy never leads it elsewhere.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "drav_storage.h"
#include "share/copy/copy_internal.h"

namespace drav::copy {

namespace {

// The code of a failed stat: 0x0300, 0x0700, or other (logged by the caller).
int StatCode(int err, int other) {
    return err == EACCES ? QLIBC_E_ACCESS : err == ENOENT ? QLIBC_E_NOENT : other;
}

// Whether the walk leaves a name out: "." and "..", the hidden side-file
// directories and AppleDouble files, which the side-file copy carries.
bool Skipped(const char *szName) {
    return strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0 ||
           DRAVEAIsHiddenDir(szName) == 1 || strncmp(szName, "._", 2) == 0;
}

struct DirCopy {
    Run &run;
    const DRAV_COPY_OPTION &opt;
    Place src, dst;
    int srcFs, dstFs, inShare;
    bool fromWalk;
    qlibc::DirPtr dir;
    qlibc::Fd dstFd{};  // the destination directory, once made or found
    DRAVSTAT st{};
    bool created = false;      // the destination directory was made here
    bool entryFailed = false;  // an entry was left out after a failure

    // The rename: 1 renamed, 0 go on copying, -1.
    int Rename() {
        if (renameat(src.dir, src.name.c_str(), dst.dir, dst.name.c_str()) == 0) return 1;
        int err = errno;
        switch (err) {
            case EXDEV:
            case EBUSY:
            case ENOTEMPTY:
            case EEXIST:
                return 0;
            case EACCES:
            case EROFS:
            case EPERM:
            case ENOENT:
                QLIBC_LOG(LOG_ERR, "rename fail from(%s) to(%s) reason[(%d)%m]", src.path.c_str(),
                          dst.path.c_str(), err);
                return QLIBC_FAIL(err == ENOENT ? QLIBC_E_NOENT : QLIBC_E_ACCESS);
            default:
                QLIBC_LOG(LOG_ERR, "rename [%s] to [%s] fail reason[(%d)%m]", src.path.c_str(),
                          dst.path.c_str(), err);
                return QLIBC_FAIL(DRAV_E_COPY_SYSTEM);
        }
    }

    int Renamed() {
        struct stat ds;
        if (fstatat(dst.dir, dst.name.c_str(), &ds, AT_SYMLINK_NOFOLLOW) != 0) {
            QLIBC_LOG(LOG_ERR, "failed to get size of [%s], reason=[(%d)%m]", dst.path.c_str(),
                      errno);
            return -1;
        }
        if (opt.pfnProgress != nullptr)
            opt.pfnProgress(static_cast<int64_t>(DRAVFSGetFullDirSize(dst.path.c_str())), 0);
        CopySideFiles(opt, src.path.c_str(), dst.path.c_str(), srcFs, dstFs, inShare);
        return 0;
    }

    // The source directory open (not through a link found by the walk).
    int OpenSource() {
        qlibc::Fd fd(openat(src.dir, src.name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | (fromWalk ? O_NOFOLLOW : 0)));
        if (fd.Ok()) dir.reset(fdopendir(fd.Get()));
        if (dir) {
            (void)fd.Release();  // the directory stream closes it
            return 0;
        }
        int err = errno;
        fd.Reset();
        int code = StatCode(err, DRAV_E_COPY_SYSTEM);
        if (code == DRAV_E_COPY_SYSTEM) {
            errno = err;
            QLIBC_LOG(LOG_ERR, "failed to opendir: source dir name = %s, reason=[(%d)%m]",
                      src.path.c_str(), err);
        }
        QLIBC_ERR(code);
        run.Failed(src.path.c_str(), code);
        return -1;
    }

    // The destination made with the source's mode, or an existing
    // directory (never a link) merged into; then open for the level below.
    int MakeDestination() {
        if (mkdirat(dst.dir, dst.name.c_str(), st.st_mode & 07777) == 0) {
            created = true;
            // A move removes sources below only once this name lasts too.
            if (opt.move == 1) (void)SyncParentOf(dst);
            return OpenDestination();
        }
        int err = errno, code;
        if (err == EEXIST) {
            struct stat ds;
            if (fstatat(dst.dir, dst.name.c_str(), &ds, AT_SYMLINK_NOFOLLOW) != 0) {
                err = errno;
                code = err == ENOENT ? DRAV_E_COPY_NOSRC : err == EACCES ? QLIBC_E_ACCESS : 0;
                if (code == 0) {
                    QLIBC_LOG(LOG_ERR, "failed to stat destination path = %s, reason=[(%d)%m]",
                              dst.path.c_str(), err);
                    code = QLIBC_E_FSTAT;
                }
            } else if (S_ISDIR(ds.st_mode)) {
                return OpenDestination();
            } else {
                code = DRAV_E_COPY_NOTDIR;
            }
        } else {
            switch (err) {
                case ENOENT:
                    code = DRAV_E_COPY_NOSRC;
                    break;
                case EACCES:
                case EPERM:
                    code = QLIBC_E_ACCESS;
                    break;
                case ENAMETOOLONG:
                    code = DRAV_E_EA_NAMELEN;
                    break;
                case ENOSPC:
                    code = QLIBC_E_NOSPACE;
                    break;
                case EDQUOT:
                    code = DRAV_E_COPY_QUOTA;
                    break;
                case EROFS:
                    code = QLIBC_E_ROFS;
                    break;
                default:
                    QLIBC_LOG(LOG_ERR, "failed to mkdir path = %s, reason=[(%d)/%m]",
                              dst.path.c_str(), err);
                    code = DRAV_E_COPY_SYSTEM;
            }
        }
        QLIBC_ERR(code);
        run.Failed(dst.path.c_str(), code);
        return -1;
    }

    // The destination directory open, never through a link (one swapped in
    // since it was made or found fails the level).
    int OpenDestination() {
        dstFd.Reset(
            openat(dst.dir, dst.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dstFd.Ok()) return 0;
        int err = errno;
        int code = err == EACCES ? QLIBC_E_ACCESS : err == ENOENT ? DRAV_E_COPY_NOSRC : 0;
        if (code == 0) {
            QLIBC_LOG(LOG_ERR, "failed to open dest path = %s, reason=[(%d)%m]", dst.path.c_str(),
                      err);
            code = DRAV_E_COPY_SYSTEM;
        }
        return QLIBC_FAIL(code);
    }

    // An entry's kind ('f', 'd', or 0 for anything else); false
    // when its lstat failed (recorded only when the walk stops on errors).
    bool KindOf(const struct dirent *e, char *pKind) {
        unsigned char type = e->d_type;
        // Listings of that file system carry unreliable kinds.
        if (type == DT_UNKNOWN || srcFs == 0) {
            struct stat es;
            if (fstatat(dirfd(dir.get()), e->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0) {
                if (opt.stopOnError != 1) return false;
                int err = errno, code = StatCode(err, DRAV_E_COPY_SYSTEM);
                if (code == DRAV_E_COPY_SYSTEM)
                    QLIBC_LOG(LOG_ERR, "failed to stat destination path = %s, reason=[(%d)%m]",
                              dst.path.c_str(), err);
                QLIBC_ERR(code);
                return false;
            }
            type = S_ISREG(es.st_mode) ? DT_REG : S_ISDIR(es.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        *pKind = type == DT_REG ? 'f' : type == DT_DIR ? 'd' : 0;
        return true;
    }

    // The walk of the entries: 0 walked (or cancelled), -1 ended by a failing entry.
    int Walk() {
        while (const struct dirent *e = readdir(dir.get())) {
            if (Skipped(e->d_name)) continue;
            if (run.AskCancel()) return 0;
            const Place from = PlaceIn(dirfd(dir.get()), e->d_name, src.path);
            const Place to = PlaceIn(dstFd.Get(), e->d_name, dst.path);
            int r = 0;
            char kind = 0;
            if (from.path.size() >= kPathMax || to.path.size() >= kPathMax) {
                QLIBC_ERR(DRAV_E_EA_NAMELEN);
                run.Failed(from.path.c_str(), DRAV_E_EA_NAMELEN);
                r = -1;
            } else if (!KindOf(e, &kind)) {
                if (opt.stopOnError == 1) return -1;
                entryFailed = true;
                continue;
            } else if (kind == 'f') {
                r = CopyFile(run, from, to, srcFs, dstFs, inShare, true);
            } else if (kind == 'd') {
                r = CopyDirectory(run, from, to, srcFs, dstFs, inShare, true);
            } else {
                continue;
            }
            if (run.cancelled) return 0;
            if (r != 0) {
                if (opt.stopOnError == 1) return r;
                entryFailed = true;
                continue;
            }
            if (opt.clearArchiveBit == 1 && DRAVBackupCleanDirArchiveBit(src.path.c_str()) != 0)
                QLIBC_LOG(LOG_ERR,
                          "DRAVBackupCleanDirArchiveBit() failed!! szDir=[%s], "
                          "draverr=[0x%04X]",
                          src.path.c_str(), QLIBCErrGet());
        }
        return 0;
    }

    // Attributes, ACL, side files, owner and times of the directory.
    int Finish() {
        DRAVSTAT now{};
        if (QLIBCFileFStat(dirfd(dir.get()), DRAVST_BASIC | DRAVST_CRTIME, &now) != 0) {
            int err = errno, code = StatCode(err, QLIBC_E_FSTAT);
            QLIBC_LOG(LOG_ERR, "failed to stat source path = %s, reason=[(%d)%m]", src.path.c_str(),
                      err);
            return QLIBC_FAIL(code);
        }
        SetSmbBits(dstFd.Get(), dst.path.c_str(), now, LOG_ERR);
        CopyAcl(opt, src.path.c_str(), dst.path.c_str());
        CopySideFiles(opt, src.path.c_str(), dst.path.c_str(), srcFs, dstFs, inShare);
        uid_t uid = 0;
        gid_t gid = 0;
        if (dstFs != kFat && OwnerFor(opt, st, &uid, &gid) && fchown(dstFd.Get(), uid, gid) != 0)
            QLIBC_LOG(LOG_ERR, "failed to fchown destination to uid=%u, gid=%u, errno=%d/%m", uid,
                      gid, errno);
        SetTimes(dst.path.c_str(), st);
        return 0;
    }

    // The emptied source and its side-file directory removed.
    void RemoveSource() {
        (void)qlibc::dirs::RemoveTree(dirfd(dir.get()), "@eaDir");
        if (unlinkat(src.dir, src.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
            errno != EBUSY)
            QLIBC_LOG(LOG_ERR, "failed to remove(%s), reason=[(%d)%m]", src.path.c_str(), errno);
    }

    int Copy() {
        if (opt.move == 1) {
            int r = Rename();
            if (r < 0) return -1;
            if (r == 1) return Renamed();
        }
        if (OpenSource() != 0) return -1;
        if (dstFs == kFat) {
            char safe[kPathMax];
            if (!FatSafeName(dst.path.c_str(), safe, false)) return -1;
            Retarget(&dst, safe);
        }
        if (QLIBCFileFStat(dirfd(dir.get()), DRAVST_BASIC | DRAVST_CRTIME, &st) != 0) {
            int err = errno, code = StatCode(err, QLIBC_E_FSTAT);
            QLIBC_LOG(LOG_ERR, "QLIBCFileStat: (%s), %s, draverr=%x.", src.path.c_str(),
                      strerror(err), code);
            return QLIBC_FAIL(code);
        }
        if (MakeDestination() != 0) return -1;
        int walked = Walk();
        if (walked != 0) return walked;
        if (run.cancelled) return 0;
        if (Finish() != 0) return -1;
        if (opt.move == 1 && !entryFailed && (created || opt.overwrite == 1)) RemoveSource();
        return 0;
    }
};

}  // namespace

int CopyDirectory(Run &run, const Place &src, const Place &dst, int srcFs, int dstFs, int inShare,
                  bool fromWalk) {
    DirCopy copy{run, run.opt, src, dst, srcFs, dstFs, inShare, fromWalk, nullptr};
    return copy.Copy();
}

}  // namespace drav::copy
