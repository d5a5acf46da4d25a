// The directory copy or move: at each level, rename first when moving, else
// the destination directory made or merged into, the entries walked, the
// directory finished and, for a move, the emptied source removed. Each level
// is reached from the descriptors of the level above, so a link swapped into
// either tree, or above it, during the copy never leads it elsewhere; the
// levels are walked one after the other, not by recursion, so that a tree as
// deep as paths allow takes neither a stack nor descriptors per level.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <deque>
#include <utility>
#include <vector>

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
           DRAVEAIsHiddenDir(szName) == 1 || std::string_view(szName).starts_with("._");
}

// One entry of a listed source directory.
struct Entry {
    std::string name;
    unsigned char type;
};

// One directory level of the walk. Only the deepest level holds its
// descriptors; a level above gives them up while the walk is below it and
// gets them back through ".." of the level below, checked to be the same
// directories, so that a tree of any depth takes a bounded number.
struct Level {
    Place src, dst;  // their dir: the level above's descriptors, -1 while closed
    bool fromWalk;
    qlibc::Fd srcFd{}, dstFd{};  // the source directory, and the destination once made or found
    qlibc::dirs::DirId srcId{}, dstId{};
    DRAVSTAT st{};
    bool created = false;          // the destination directory was made here
    bool entryFailed = false;      // an entry was left out after a failure
    std::vector<Entry> entries{};  // read at once, so that no stream stays open below
    size_t next = 0;
};

// The result of a step that leaves the level to go on with.
constexpr int kWalk = 1;
// The walk lost its place: the copy ends at once.
constexpr int kLost = 2;

class TreeCopy {
  public:
    TreeCopy(Run &run, int srcFs, int dstFs, int inShare)
        : run(run), opt(run.opt), srcFs(srcFs), dstFs(dstFs), inShare(inShare) {}

    // The directory copied, its levels walked one after the other.
    int Copy(const Place &src, const Place &dst, bool fromWalk) {
        levels_.emplace_back(src, dst, fromWalk);
        int r = Enter(levels_.back());
        for (;;) {
            if (r == kWalk) {
                r = Step();
                continue;
            }
            if (r == kLost) return -1;
            // The deepest level ended with r: the one above goes on.
            if (levels_.size() > 1 && !ReopenAbove()) return -1;
            levels_.pop_back();
            if (levels_.empty()) return r;
            r = AfterEntry(levels_.back(), r);
        }
    }

  private:
    // The rename: 1 renamed, 0 go on copying, -1.
    int Rename(Level &lv) {
        const Place &src = lv.src, &dst = lv.dst;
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

    int Renamed(Level &lv) {
        struct stat ds;
        if (fstatat(lv.dst.dir, lv.dst.name.c_str(), &ds, AT_SYMLINK_NOFOLLOW) != 0) {
            QLIBC_LOG(LOG_ERR, "failed to get size of [%s], reason=[(%d)%m]", lv.dst.path.c_str(),
                      errno);
            return -1;
        }
        if (opt.pfnProgress != nullptr)
            opt.pfnProgress(static_cast<int64_t>(DRAVFSGetFullDirSize(lv.dst.path.c_str())), 0);
        CopySideFiles(opt, lv.src.path.c_str(), lv.dst.path.c_str(), srcFs, dstFs, inShare);
        return 0;
    }

    // The source directory open (not through a link found by the walk), on
    // the file system of the tree's top: a directory mounted below is left
    // out, as a failing entry.
    int OpenSource(Level &lv, qlibc::DirPtr *pDir) {
        const Place &src = lv.src;
        lv.srcFd.Reset(openat(src.dir, src.name.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | (lv.fromWalk ? O_NOFOLLOW : 0)));
        if (lv.srcFd.Ok()) *pDir = qlibc::dirs::ListingOf(lv.srcFd.Get());
        if (*pDir && qlibc::dirs::IdOf(lv.srcFd.Get(), &lv.srcId)) {
            if (&lv == &levels_.front() || qlibc::dirs::SameMount(lv.srcId, levels_.front().srcId))
                return 0;
            QLIBC_LOG(LOG_ERR, "skipping [%s]: another file system is mounted there",
                      src.path.c_str());
            QLIBC_ERR(DRAV_E_COPY_SYSTEM);
            run.Failed(src.path.c_str(), DRAV_E_COPY_SYSTEM);
            return -1;
        }
        int err = errno;
        pDir->reset();
        lv.srcFd.Reset();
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
    int MakeDestination(Level &lv) {
        const Place &dst = lv.dst;
        if (mkdirat(dst.dir, dst.name.c_str(), lv.st.st_mode & 07777) == 0) {
            lv.created = true;
            // A move removes sources below only once this name lasts too.
            if (opt.move == 1) (void)SyncParentOf(dst);
            return OpenDestination(lv);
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
                return OpenDestination(lv);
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
    int OpenDestination(Level &lv) {
        const Place &dst = lv.dst;
        lv.dstFd.Reset(
            openat(dst.dir, dst.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (lv.dstFd.Ok() && qlibc::dirs::IdOf(lv.dstFd.Get(), &lv.dstId)) return 0;
        int err = errno;
        lv.dstFd.Reset();
        int code = err == EACCES ? QLIBC_E_ACCESS : err == ENOENT ? DRAV_E_COPY_NOSRC : 0;
        if (code == 0) {
            QLIBC_LOG(LOG_ERR, "failed to open dest path = %s, reason=[(%d)%m]", dst.path.c_str(),
                      err);
            code = DRAV_E_COPY_SYSTEM;
        }
        return QLIBC_FAIL(code);
    }

    // The entries of the source, in directory order, into memory.
    static void List(DIR *dir, Level *pLevel) {
        while (const struct dirent *e = readdir(dir))
            if (!Skipped(e->d_name)) pLevel->entries.push_back({e->d_name, e->d_type});
    }

    // A level begun: renamed when moving, else opened, its destination
    // made or found and its entries read. kWalk, or the level's result.
    int Enter(Level &lv) {
        if (opt.move == 1) {
            int r = Rename(lv);
            if (r < 0) return -1;
            if (r == 1) return Renamed(lv);
        }
        qlibc::DirPtr dir;
        if (OpenSource(lv, &dir) != 0) return -1;
        if (dstFs == kFat) {
            char safe[kPathMax];
            if (!FatSafeName(lv.dst.path.c_str(), safe, false)) return -1;
            Retarget(&lv.dst, safe);
        }
        if (QLIBCFileFStat(lv.srcFd.Get(), DRAVST_BASIC | DRAVST_CRTIME, &lv.st) != 0) {
            int err = errno, code = StatCode(err, QLIBC_E_FSTAT);
            QLIBC_LOG(LOG_ERR, "QLIBCFileStat: (%s), %s, draverr=%x.", lv.src.path.c_str(),
                      strerror(err), code);
            return QLIBC_FAIL(code);
        }
        if (MakeDestination(lv) != 0) return -1;
        List(dir.get(), &lv);
        return kWalk;
    }

    // An entry's kind ('f', 'd', or 0 for anything else); false
    // when its lstat failed (recorded only when the walk stops on errors).
    bool KindOf(const Level &lv, const Entry &e, char *pKind) {
        unsigned char type = e.type;
        // Listings of that file system carry unreliable kinds.
        if (type == DT_UNKNOWN || srcFs == 0) {
            struct stat es;
            if (fstatat(lv.srcFd.Get(), e.name.c_str(), &es, AT_SYMLINK_NOFOLLOW) != 0) {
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

    // The deepest level's next entry: kWalk to go on (a file copied, a level
    // below entered), else the level's result.
    int Step() {
        const size_t at = levels_.size() - 1;
        Level &lv = levels_[at];
        if (lv.next == lv.entries.size()) {
            if (at > 0 && !ReopenAbove()) return kLost;
            return End(lv);
        }
        if (run.AskCancel()) return 0;
        const Entry &e = lv.entries[lv.next++];
        Place from = PlaceIn(lv.srcFd.Get(), e.name.c_str(), lv.src.path);
        Place to = PlaceIn(lv.dstFd.Get(), e.name.c_str(), lv.dst.path);
        char kind = 0;
        if (from.path.size() >= kPathMax || to.path.size() >= kPathMax) {
            QLIBC_ERR(DRAV_E_EA_NAMELEN);
            run.Failed(from.path.c_str(), DRAV_E_EA_NAMELEN);
            return AfterEntry(lv, -1);
        }
        if (!KindOf(lv, e, &kind)) {
            if (opt.stopOnError == 1) return -1;
            lv.entryFailed = run.partial = true;
            return kWalk;
        }
        if (kind == 'f')
            return AfterEntry(lv, CopyFile(run, from, to, srcFs, dstFs, inShare, true));
        if (kind != 'd') return kWalk;
        levels_.emplace_back(std::move(from), std::move(to), true);
        const int r = Enter(levels_.back());
        if (r == kWalk) {
            // Below it now: the level above gives its descriptors up.
            Level &above = levels_[at];
            above.srcFd.Reset();
            above.dstFd.Reset();
            levels_.back().src.dir = levels_.back().dst.dir = -1;
            return kWalk;
        }
        levels_.pop_back();
        return AfterEntry(levels_[at], r);
    }

    // What follows an entry of lv whose copy gave r.
    int AfterEntry(Level &lv, int r) {
        if (run.cancelled) return 0;
        if (r != 0) {
            if (opt.stopOnError == 1) return r;
            lv.entryFailed = run.partial = true;
            return kWalk;
        }
        if (opt.clearArchiveBit == 1 && DRAVBackupCleanDirArchiveBit(lv.src.path.c_str()) != 0)
            QLIBC_LOG(LOG_ERR,
                      "DRAVBackupCleanDirArchiveBit() failed!! szDir=[%s], "
                      "draverr=[0x%04X]",
                      lv.src.path.c_str(), QLIBCErrGet());
        return kWalk;
    }

    // The descriptors of the level above the deepest one back, through ".."
    // of the deepest one's, when they are still the directories the walk came
    // down from; else the copy ends there, since a directory was moved.
    bool ReopenAbove() {
        Level &lv = levels_.back(), &above = levels_[levels_.size() - 2];
        if (above.srcFd.Ok()) return true;
        above.srcFd.Reset(qlibc::dirs::OpenUp(lv.srcFd.Get(), above.srcId));
        if (above.srcFd.Ok()) above.dstFd.Reset(qlibc::dirs::OpenUp(lv.dstFd.Get(), above.dstId));
        if (!above.srcFd.Ok() || !above.dstFd.Ok()) {
            const int err = errno;
            const std::string &path = above.srcFd.Ok() ? above.dst.path : above.src.path;
            QLIBC_LOG(LOG_ERR, "failed to return to [%s] during the copy, reason=[(%d)%m]",
                      path.c_str(), err);
            QLIBC_ERR(DRAV_E_COPY_SYSTEM);
            run.Failed(path.c_str(), DRAV_E_COPY_SYSTEM);
            levels_.clear();
            return false;
        }
        lv.src.dir = above.srcFd.Get();
        lv.dst.dir = above.dstFd.Get();
        return true;
    }

    // Attributes, ACL, side files, owner and times of the directory.
    int Finish(Level &lv) {
        DRAVSTAT now{};
        if (QLIBCFileFStat(lv.srcFd.Get(), DRAVST_BASIC | DRAVST_CRTIME, &now) != 0) {
            int err = errno, code = StatCode(err, QLIBC_E_FSTAT);
            QLIBC_LOG(LOG_ERR, "failed to stat source path = %s, reason=[(%d)%m]",
                      lv.src.path.c_str(), err);
            return QLIBC_FAIL(code);
        }
        SetSmbBits(lv.dstFd.Get(), lv.dst.path.c_str(), now, LOG_ERR);
        CopyAcl(opt, lv.srcFd.Get(), lv.dstFd.Get(), lv.src.path.c_str(), lv.dst.path.c_str());
        CopySideFiles(opt, lv.src.path.c_str(), lv.dst.path.c_str(), srcFs, dstFs, inShare);
        uid_t uid = 0;
        gid_t gid = 0;
        if (dstFs != kFat && OwnerFor(opt, lv.st, &uid, &gid) &&
            fchown(lv.dstFd.Get(), uid, gid) != 0)
            QLIBC_LOG(LOG_ERR, "failed to fchown destination to uid=%u, gid=%u, errno=%d/%m", uid,
                      gid, errno);
        SetTimes(lv.dstFd.Get(), lv.dst.path.c_str(), lv.st);
        return 0;
    }

    // The emptied source and its side-file directory removed.
    void RemoveSource(Level &lv) {
        (void)qlibc::dirs::RemoveTree(lv.srcFd.Get(), "@eaDir");
        if (unlinkat(lv.src.dir, lv.src.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
            errno != EBUSY)
            QLIBC_LOG(LOG_ERR, "failed to remove(%s), reason=[(%d)%m]", lv.src.path.c_str(), errno);
    }

    // The walked level finished, and for a move its source removed.
    int End(Level &lv) {
        if (Finish(lv) != 0) return -1;
        if (opt.move == 1 && !lv.entryFailed && (lv.created || opt.overwrite == 1))
            RemoveSource(lv);
        return 0;
    }

    Run &run;
    const DRAV_COPY_OPTION &opt;
    int srcFs, dstFs, inShare;
    std::deque<Level> levels_;  // its levels never move: they hold descriptors
};

}  // namespace

int CopyDirectory(Run &run, const Place &src, const Place &dst, int srcFs, int dstFs, int inShare,
                  bool fromWalk) {
    return TreeCopy(run, srcFs, dstFs, inShare).Copy(src, dst, fromWalk);
}

}  // namespace drav::copy
