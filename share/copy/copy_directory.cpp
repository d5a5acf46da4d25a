// The directory copy or move: at each level, rename first when moving, else
// the destination directory made or merged into, the entries walked, the
// directory finished and, for a move, the emptied source removed. The source
// is walked by the one walker of the tree jobs (qlibc::dirs::WalkIn): each
// level is reached from the descriptors of the level above, a link swapped
// into either tree, or above it, during the copy never leads it elsewhere, a
// tree as deep as paths allow takes neither a stack nor descriptors per
// level, a folder on another mount is never entered and a listing that fails
// is a failing entry: a move that rests on the copy never loses what it left
// out.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "drav_storage.h"
#include "share/copy/copy_internal.h"

namespace drav::copy {

bool SideEntry(const char *szName) {
    return DRAVEAIsHiddenDir(szName) == 1 || std::string_view(szName).starts_with("._");
}

namespace {

// The code of a failed stat: 0x0300, 0x0700, or other (logged by the caller).
int StatCode(int err, int other) {
    return err == EACCES ? QLIBC_E_ACCESS : err == ENOENT ? QLIBC_E_NOENT : other;
}

// One directory of the copy: where its source and its copy are, the source's
// status as it was entered, and what the walk learnt below it.
struct Level {
    At src, dst;
    DRAVSTAT st{};
    bool created = false;      // the destination directory was made here
    bool down = false;         // its copy is open as the deepest of the copy's trail
    bool entryFailed = false;  // an entry was left out after a failure
    bool unlisted = false;     // its listing failed: entries were never met
};

// A directory copied or moved as a caller's options ask: merged into one that
// is there, each failure handed to the caller, the side files, ACL and the
// FAT rules kept. Core's tree copy (qlibc::dirs::CopyTreeAt) is the other
// job: a new, exact copy of one of root's trees, as cp -a makes it.
class DirectoryCopyOrMove {
  public:
    DirectoryCopyOrMove(CopyJob &job, int srcFs, int dstFs, int inShare)
        : job(job), opt(job.opt), srcFs(srcFs), dstFs(dstFs), inShare(inShare) {}

    // The directory copied: its top entered here, everything below through
    // the walker, the copy's levels through a trail of their own.
    int Copy(const At &src, const At &dst, bool fromWalk) {
        Level top{src, dst};
        if (opt.move == 1) {
            const int r = Rename(top.src, top.dst);
            if (r < 0) return -1;
            if (r == 1) return Renamed(top.src, top.dst);
        }
        const qlibc::Fd srcFd(
            openat(src.dir, src.name.c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC | (fromWalk ? O_NOFOLLOW : 0)));
        if (!srcFd.Ok()) return Unopened(top.src, errno);
        qlibc::Fd dstFd;
        qlibc::dirs::DirId dstId;
        if (Begin(top, srcFd.Get(), &dstFd, &dstId) != 0) return -1;
        trail_.emplace(dstFd.Get());
        levels_.push_back(std::move(top));
        const auto entry = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
            return Entry(m);
        };
        const auto unopened = [&](const qlibc::dirs::Met &m, int err, qlibc::dirs::FirstError *) {
            if (!stop_) After(levels_.back(), Unopened({m.dir, m.name, Path(m.name)}, err));
        };
        const auto entered = [&](const qlibc::dirs::Met &m, int fd, qlibc::dirs::FirstError *) {
            return Entered(m, fd);
        };
        const auto left = [&](const qlibc::dirs::Met &m, int fd, qlibc::dirs::FirstError *) {
            Left(m, fd);
        };
        const auto elsewhere = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
            if (!stop_) After(levels_.back(), Elsewhere(Path(m.name)));
        };
        const auto unlisted = [&](int, size_t, int err, qlibc::dirs::FirstError *) {
            if (!stop_) Unlisted(levels_.back(), err);
        };
        const bool walked = qlibc::dirs::WalkIn(srcFd.Get(), {.entry = entry,
                                                              .unopened = unopened,
                                                              .entered = entered,
                                                              .left = left,
                                                              .elsewhere = elsewhere,
                                                              .unlisted = unlisted});
        if (!walked && !stop_) Unlisted(levels_.front(), errno);
        if (stop_) return stopResult_;
        return End(levels_.front(), srcFd.Get(), dstFd.Get());
    }

  private:
    // The rename: 1 renamed, 0 go on copying, -1.
    static int Rename(const At &src, const At &dst) {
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

    int Renamed(const At &src, const At &dst) {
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

    // A source directory that did not open (err): -1 with its code.
    int Unopened(const At &src, int err) {
        const int code = StatCode(err, DRAV_E_COPY_SYSTEM);
        if (code == DRAV_E_COPY_SYSTEM) {
            errno = err;
            QLIBC_LOG(LOG_ERR, "failed to opendir: source dir name = %s, reason=[(%d)%m]",
                      src.path.c_str(), err);
        }
        QLIBC_ERR(code);
        job.Failed(src.path.c_str(), code);
        return -1;
    }

    // A source directory on another file system than the tree's top: left out.
    int Elsewhere(const std::string &path) {
        QLIBC_LOG(LOG_ERR, "skipping [%s]: another file system is mounted there", path.c_str());
        QLIBC_ERR(DRAV_E_COPY_SYSTEM);
        job.Failed(path.c_str(), DRAV_E_COPY_SYSTEM);
        return -1;
    }

    // The listing of lv's source failed part way, or the walk failed where
    // no step of the copy saw it (err): the entries not met are left out,
    // and the directory with them.
    void Unlisted(Level &lv, int err) {
        errno = err;
        QLIBC_LOG(LOG_ERR, "failed to read source dir = %s, reason=[(%d)%m]", lv.src.path.c_str(),
                  err);
        QLIBC_ERR(DRAV_E_COPY_SYSTEM);
        job.Failed(lv.src.path.c_str(), DRAV_E_COPY_SYSTEM);
        lv.unlisted = true;
        LeftOut(lv, -1);
    }

    // The entry name of the deepest source directory, as a path.
    std::string Path(const char *szName) const { return levels_.back().src.path + "/" + szName; }

    // The destination made with the source's mode, or an existing
    // directory (never a link) merged into; then open for the level below.
    int MakeDestination(Level &lv, qlibc::Fd *pFd, qlibc::dirs::DirId *pId) {
        const At &dst = lv.dst;
        if (mkdirat(dst.dir, dst.name.c_str(), lv.st.st_mode & 07777) == 0) {
            lv.created = true;
            // A move removes sources below only once this name lasts too.
            if (opt.move == 1) (void)SyncParentOf(dst);
            return OpenDestination(dst, pFd, pId);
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
                return OpenDestination(dst, pFd, pId);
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
        job.Failed(dst.path.c_str(), code);
        return -1;
    }

    // The destination directory open, never through a link (one swapped in
    // since it was made or found fails the level).
    static int OpenDestination(const At &dst, qlibc::Fd *pFd, qlibc::dirs::DirId *pId) {
        pFd->Reset(
            openat(dst.dir, dst.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (pFd->Ok() && qlibc::dirs::IdOf(pFd->Get(), pId)) return 0;
        int err = errno;
        pFd->Reset();
        int code = err == EACCES ? QLIBC_E_ACCESS : err == ENOENT ? DRAV_E_COPY_NOSRC : 0;
        if (code == 0) {
            QLIBC_LOG(LOG_ERR, "failed to open dest path = %s, reason=[(%d)%m]", dst.path.c_str(),
                      err);
            code = DRAV_E_COPY_SYSTEM;
        }
        return QLIBC_FAIL(code);
    }

    // A level begun on its source open as fd: its destination's FAT-safe
    // name, the source's status, the destination made or found and opened.
    int Begin(Level &lv, int fd, qlibc::Fd *pOut, qlibc::dirs::DirId *pId) {
        if (dstFs == kFat) {
            char safe[kPathMax];
            if (!FatSafeName(lv.dst.path.c_str(), safe, false)) return -1;
            Retarget(&lv.dst, safe);
        }
        if (QLIBCFileFStat(fd, DRAVST_BASIC | DRAVST_CRTIME, &lv.st) != 0) {
            int err = errno, code = StatCode(err, QLIBC_E_FSTAT);
            QLIBC_LOG(LOG_ERR, "QLIBCFileStat: (%s), %s, draverr=%x.", lv.src.path.c_str(),
                      strerror(err), code);
            return QLIBC_FAIL(code);
        }
        struct stat own;
        if (job.taken != nullptr && fstat(fd, &own) == 0) job.taken->Add(own);
        return MakeDestination(lv, pOut, pId);
    }

    // An entry's kind ('f', 'd', or 0 for anything else); false
    // when its lstat failed (recorded only when the walk stops on errors).
    bool KindOf(const Level &lv, const qlibc::dirs::Met &m, char *pKind) {
        unsigned char type = m.type;
        // Listings of that file system carry unreliable kinds.
        if (type == DT_UNKNOWN || srcFs == 0) {
            struct stat es;
            if (fstatat(m.dir, m.name, &es, AT_SYMLINK_NOFOLLOW) != 0) {
                if (opt.stopOnError != 1) return false;
                int err = errno, code = StatCode(err, DRAV_E_COPY_SYSTEM);
                if (code == DRAV_E_COPY_SYSTEM)
                    QLIBC_LOG(LOG_ERR, "failed to stat destination path = %s, reason=[(%d)%m]",
                              lv.dst.path.c_str(), err);
                QLIBC_ERR(code);
                return false;
            }
            type = S_ISREG(es.st_mode) ? DT_REG : S_ISDIR(es.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        *pKind = type == DT_REG ? 'f' : type == DT_DIR ? 'd' : 0;
        return true;
    }

    // An entry of the deepest source directory: a file copied, a directory
    // renamed when moving, else to be entered (true).
    bool Entry(const qlibc::dirs::Met &m) {
        if (stop_ || SideEntry(m.name)) return false;
        if (job.AskCancel()) {
            Stop(0);
            return false;
        }
        Level &lv = levels_.back();
        const At from = AtIn(m.dir, m.name, lv.src.path);
        const At to = AtIn(trail_->Cur(), m.name, lv.dst.path);
        if (from.path.size() >= kPathMax || to.path.size() >= kPathMax) {
            QLIBC_ERR(DRAV_E_EA_NAMELEN);
            job.Failed(from.path.c_str(), DRAV_E_EA_NAMELEN);
            After(lv, -1);
            return false;
        }
        char kind = 0;
        if (!KindOf(lv, m, &kind)) {
            LeftOut(lv, -1);
            return false;
        }
        if (kind == 'f') {
            After(lv, CopyFile(job, from, to, srcFs, dstFs, inShare, true));
            return false;
        }
        if (kind == 0) {
            // Left out by the copy's rules (a link, a device): taken as it is.
            struct stat es;
            if (job.taken != nullptr && fstatat(m.dir, m.name, &es, AT_SYMLINK_NOFOLLOW) == 0)
                job.taken->Add(es);
            return false;
        }
        if (opt.move == 1) {
            const int r = Rename(from, to);
            if (r != 0) {
                After(lv, r < 0 ? -1 : Renamed(from, to));
                return false;
            }
        }
        return true;
    }

    // A source directory entered, open as fd: its level begun, its copy the
    // deepest of the trail; false when it failed (its entries are not read).
    bool Entered(const qlibc::dirs::Met &m, int fd) {
        const Level &above = levels_.back();
        levels_.push_back(
            {AtIn(m.dir, m.name, above.src.path), AtIn(trail_->Cur(), m.name, above.dst.path)});
        if (stop_) return false;
        Level &lv = levels_.back();
        qlibc::Fd out;
        qlibc::dirs::DirId id;
        if (Begin(lv, fd, &out, &id) != 0) return false;
        trail_->Push(&out, lv.dst.name.c_str(), id);
        lv.down = true;
        return true;
    }

    // A source directory done (m.dir the one above, fd its own): the level
    // finished and the trail back in the copy of the directory above.
    void Left(const qlibc::dirs::Met &m, int fd) {
        Level lv = std::move(levels_.back());
        levels_.pop_back();
        if (stop_) {
            if (lv.down) (void)trail_->Up();
            return;
        }
        if (m.dir < 0) {
            Lost(levels_.empty() ? lv.src.path : levels_.back().src.path, errno);
            return;
        }
        int r = -1;
        if (lv.down) {
            lv.src.dir = m.dir;
            r = End(lv, fd, trail_->Cur());
            if (lv.unlisted) r = -1;
            if (!trail_->Up()) {
                Lost(levels_.back().dst.path, errno);
                return;
            }
        }
        After(levels_.back(), r);
    }

    // The walk lost its place (a directory was moved): the copy ends at once.
    void Lost(const std::string &path, int err) {
        errno = err;
        QLIBC_LOG(LOG_ERR, "failed to return to [%s] during the copy, reason=[(%d)%m]",
                  path.c_str(), err);
        QLIBC_ERR(DRAV_E_COPY_SYSTEM);
        job.Failed(path.c_str(), DRAV_E_COPY_SYSTEM);
        Stop(-1);
    }

    // Nothing more is done or removed; the copy's result is r.
    void Stop(int r) {
        stop_ = true;
        stopResult_ = r;
    }

    // An entry of lv that failed with r left out, or the copy ended with it.
    void LeftOut(Level &lv, int r) {
        if (opt.stopOnError == 1) {
            Stop(r);
            return;
        }
        lv.entryFailed = job.partial = true;
    }

    // What follows an entry of lv whose copy gave r.
    void After(Level &lv, int r) {
        if (job.cancelled) {
            Stop(0);
            return;
        }
        if (r != 0) {
            LeftOut(lv, r);
            return;
        }
        if (opt.clearArchiveBit == 1 && DRAVBackupCleanDirArchiveBit(lv.src.path.c_str()) != 0)
            QLIBC_LOG(LOG_ERR,
                      "DRAVBackupCleanDirArchiveBit() failed!! szDir=[%s], "
                      "draverr=[0x%04X]",
                      lv.src.path.c_str(), QLIBCErrGet());
    }

    // Attributes, ACL, side files, owner and times of the directory, its
    // source open as srcFd and its copy as dstFd.
    int Finish(const Level &lv, int srcFd, int dstFd) {
        DRAVSTAT now{};
        if (QLIBCFileFStat(srcFd, DRAVST_BASIC | DRAVST_CRTIME, &now) != 0) {
            int err = errno, code = StatCode(err, QLIBC_E_FSTAT);
            QLIBC_LOG(LOG_ERR, "failed to stat source path = %s, reason=[(%d)%m]",
                      lv.src.path.c_str(), err);
            return QLIBC_FAIL(code);
        }
        SetSmbBits(dstFd, lv.dst.path.c_str(), now, LOG_ERR);
        CopyAcl(opt, srcFd, dstFd, lv.src.path.c_str(), lv.dst.path.c_str());
        CopySideFiles(opt, lv.src, lv.dst, dstFd, true, srcFs, dstFs, inShare);
        uid_t uid = 0;
        gid_t gid = 0;
        if (dstFs != kFat && OwnerFor(opt, lv.st, &uid, &gid) && fchown(dstFd, uid, gid) != 0)
            QLIBC_LOG(LOG_ERR, "failed to fchown destination to uid=%u, gid=%u, errno=%d/%m", uid,
                      gid, errno);
        SetTimes(dstFd, lv.dst.path.c_str(), lv.st);
        return 0;
    }

    // The emptied source and its side-file directory removed.
    static void RemoveSource(const Level &lv, int srcFd) {
        (void)qlibc::dirs::RemoveTree(srcFd, "@eaDir");
        if (unlinkat(lv.src.dir, lv.src.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
            errno != EBUSY)
            QLIBC_LOG(LOG_ERR, "failed to remove(%s), reason=[(%d)%m]", lv.src.path.c_str(), errno);
    }

    // The walked level finished, and for a move its source removed.
    int End(const Level &lv, int srcFd, int dstFd) {
        if (Finish(lv, srcFd, dstFd) != 0) return -1;
        if (opt.move == 1 && !lv.entryFailed && (lv.created || opt.overwrite == 1))
            RemoveSource(lv, srcFd);
        return 0;
    }

    CopyJob &job;
    const DRAV_COPY_OPTION &opt;
    int srcFs, dstFs, inShare;
    std::optional<qlibc::dirs::Trail> trail_;  // the copy's levels, its top the copy's top
    std::vector<Level> levels_;                // the top first, the deepest source last
    bool stop_ = false;
    int stopResult_ = 0;
};

}  // namespace

int CopyDirectory(CopyJob &job, const At &src, const At &dst, int srcFs, int dstFs, int inShare,
                  bool fromWalk) {
    return DirectoryCopyOrMove(job, srcFs, dstFs, inShare).Copy(src, dst, fromWalk);
}

}  // namespace drav::copy
