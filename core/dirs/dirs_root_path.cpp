// Fixed paths of root's: each directory on the way checked to be one that only
// root can change, on a file system no account can mount, the entry at the end
// never followed, and whatever an account planted at a name that root's
// readers need taken back: root's entry is made under a fresh name and put at
// the name in one step, so that no account, however fast it plants again, can
// make the call fail, and a folder planted there is moved aside whole.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/function_ref.h"
#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "core/cxx/names.h"
#include "core/cxx/paths.h"
#include "core/dirs/dirs_internal.h"

namespace qlibc::dirs {
namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
// Root's own folder in a folder others can write: a second name of each file
// made there for RootFile::recorded, and the lock of root's take-backs there.
constexpr char kRecords[] = ".made-by-root";
// How long a take-back waits for another of root's (a few calls each).
constexpr int kTurnSeconds = 10;

// Whether only root can change the directory's entries: root's, and writable
// by no one else, or sticky (only root renames or removes an entry of root's).
bool OnlyRootChanges(const struct stat &st) {
    return S_ISDIR(st.st_mode) && st.st_uid == 0 &&
           ((st.st_mode & kOthersWrite) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// Whether the file system the descriptor lies on may be one that an account
// mounted, and so shows whatever owner and mode its daemon likes: FUSE, whose
// fuse, fuseblk and subtypes all answer with its magic. Other file systems
// that an account may have mounted (a removable disk through a helper, a
// user's fstab entry) sit at mount points that the account does not choose,
// never at a name of root's; a mount in an account's own namespace is not
// seen here at all.
bool AccountMayHaveMounted(int fd) {
    struct statfs sf;
    return fstatfs(fd, &sf) != 0 || sf.f_type == FUSE_SUPER_MAGIC;
}

// A directory of the way: only root changes it, and no account mounted it.
bool Trusted(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && OnlyRootChanges(st) && !AccountMayHaveMounted(fd);
}

// What the entry at name is, for a log line.
std::string WhatIsAt(int dirFd, const char *szName) {
    struct stat st;
    if (fstatat(dirFd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0) return "nothing that can be read";
    const char *kind = S_ISLNK(st.st_mode)    ? "a link"
                       : S_ISDIR(st.st_mode)  ? "a directory"
                       : S_ISFIFO(st.st_mode) ? "a fifo"
                       : S_ISREG(st.st_mode)  ? "a file"
                                              : "a special file";
    char buf[128];
    (void)snprintf(buf, sizeof buf, "%s of uid %u, mode %04o, %u link(s)", kind,
                   static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777),
                   static_cast<unsigned>(st.st_nlink));
    return buf;
}

Fd Refuse(std::string_view path, int dirFd, const char *szName) {
    QLIBC_LOG(LOG_ERR, "refused %.*s: %s found at %s", static_cast<int>(path.size()), path.data(),
              WhatIsAt(dirFd, szName).c_str(), szName);
    errno = EPERM;
    return Fd();
}

// The name that root's fresh entry is made under, and what was at the name
// is left at: ".NAME.planted." and nine drawn characters, beside it.
std::string AsideTemplate(std::string_view name) {
    return "." + std::string(name) + ".planted.XXXXXX";
}

// What the exchange took out of the name of path, now at aside: a non-directory
// (a link, a fifo, a file, a running program's file) is unlinked, which takes
// no data that its planter could not remove itself; a directory is left whole
// where it is, to its owners, since others may keep their own files inside.
void LeaveAside(std::string_view path, int dirFd, const std::string &aside) {
    const std::string what = WhatIsAt(dirFd, aside.c_str());
    if (unlinkat(dirFd, aside.c_str(), 0) == 0) {
        QLIBC_LOG(LOG_WARNING, "removed %s planted at %.*s", what.c_str(),
                  static_cast<int>(path.size()), path.data());
        return;
    }
    const PathCut cut = CutLast(path);
    QLIBC_LOG(LOG_WARNING, "took back %.*s: %s planted there is left whole at %.*s%s%s",
              static_cast<int>(path.size()), path.data(), what.c_str(),
              static_cast<int>(cut.parent.size()), cut.parent.data(), cut.parent == "/" ? "" : "/",
              aside.c_str());
}

// Whether the entry at name lies on the mount of the directory dirFd (whose
// DirId is parent): a file system mounted at the name is no account's plant
// and is never moved. False with errno: ENOENT where nothing is there any
// more, else EBUSY (also for a mount that root may not look into).
bool OnMountOf(int dirFd, const char *szName, const DirId &parent) {
    const Fd fd(openat(dirFd, szName, kEntryFlags));
    DirId id;
    if (fd.Ok() && IdOf(fd.Get(), &id) && SameMount(parent, id)) return true;
    if (!fd.Ok() && errno == ENOENT) return false;
    errno = EBUSY;
    return false;
}

// Puts root's fresh entry temp of dirFd at name in one step, whatever is
// there: nothing, and it is renamed to the name; anything, and the two are
// exchanged, and what was at the name is left as LeaveAside says. Each round
// that does not end it saw the entry change between two calls: a planter
// can delay the call by racing it, never make it fail. An entry that
// another of root's makers put there meanwhile, which usable opens (-1 for
// any other), is kept and its descriptor put into *pTheirs; the caller then
// removes its own. With excl, an entry at the name fails the call with
// EEXIST. False with errno (EBUSY for a mount at the name).
bool PutAtName(std::string_view path, int dirFd, const std::string &temp, const char *szName,
               bool excl, FunctionRef<int(const char *szAt)> usable, Fd *pTheirs) {
    DirId parent;
    if (!IdOf(dirFd, &parent)) return false;
    for (;;) {
        if (renameat2(dirFd, temp.c_str(), dirFd, szName, RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST || excl) return false;
        pTheirs->Reset(usable(szName));
        if (pTheirs->Ok()) return true;
        if (!OnMountOf(dirFd, szName, parent)) {
            if (errno == ENOENT) continue;
            return false;
        }
        if (renameat2(dirFd, temp.c_str(), dirFd, szName, RENAME_EXCHANGE) == 0) {
            // Given back where it came between the look and the exchange.
            pTheirs->Reset(usable(temp.c_str()));
            if (pTheirs->Ok() &&
                renameat2(dirFd, temp.c_str(), dirFd, szName, RENAME_EXCHANGE) == 0)
                return true;
            pTheirs->Reset();
            LeaveAside(path, dirFd, temp);
            return true;
        }
        if (errno != ENOENT) return false;
    }
}

// Whether fd and other are open on the same file.
bool SameFile(int fd, int other) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Takes the name of dirFd back for a fresh directory of root's made as make
// says: the descriptor, or -1 with errno (EPERM, logged, where the name
// cannot be taken).
Fd TakeBackDir(std::string_view path, int dirFd, const char *szName, const Make &make) {
    std::string temp;
    const Fd held(file::MakeTempDirAt(dirFd, AsideTemplate(szName).c_str(), make.mode, &temp));
    if (!held.Ok()) return Fd();
    // The caller's own descriptor, without the maker's lock.
    Fd fd(openat(dirFd, temp.c_str(), kDirFlags));
    bool ok = fd.Ok() && SameFile(fd.Get(), held.Get()) && GiveMade(fd.Get(), make);
    // A process that is not root makes no folder of root's.
    if (ok && !Trusted(fd.Get())) {
        ok = false;
        errno = EPERM;
    }
    Fd theirs;
    const auto usable = [dirFd](const char *szAt) {
        Fd found(openat(dirFd, szAt, kDirFlags));
        return found.Ok() && Trusted(found.Get()) ? found.Release() : -1;
    };
    if (ok && PutAtName(path, dirFd, temp, szName, false, usable, &theirs)) {
        if (!theirs.Ok()) return fd;
        (void)unlinkat(dirFd, temp.c_str(), AT_REMOVEDIR);
        return theirs;
    }
    const int err = errno;
    (void)unlinkat(dirFd, temp.c_str(), AT_REMOVEDIR);
    if (err == EBUSY || err == EPERM) return Refuse(path, dirFd, szName);
    errno = err;
    return Fd();
}

// Root's own folder in the folder dirFd, which others can write, made (and
// taken back) when make is set: the descriptor, or -1 with errno. Its lock
// gives root's makers their turns; two that take back this folder itself at
// once (planted too) may still meet.
Fd OpenRecords(std::string_view path, int dirFd, bool make) {
    Fd fd(openat(dirFd, kRecords, kDirFlags));
    DirId parent, id;
    struct stat st;
    // Root's alone: the sticky exemption of a way does not hold here.
    if (fd.Ok() && fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
        (st.st_mode & kOthersWrite) == 0 && IdOf(dirFd, &parent) && IdOf(fd.Get(), &id) &&
        SameMount(parent, id))
        return fd;
    if (!make) {
        errno = EPERM;
        return Fd();
    }
    const std::string_view folder = CutLast(path).parent;
    const std::string records = std::string(folder) + (folder == "/" ? "" : "/") + kRecords;
    return TakeBackDir(records, dirFd, kRecords, {.mode = 0700});
}

// Root's makers take back the names of a folder others can write one at a
// time, under the lock of root's own folder there, and each looks at the
// name again once it holds it: so no two of root's exchanges meet at a
// name, and one uses what another put there meanwhile.
Fd TakeBackDirInTurn(std::string_view path, int dirFd, const char *szName, const Make &make) {
    struct stat st;
    if (fstat(dirFd, &st) != 0) return Fd();
    if ((st.st_mode & kOthersWrite) == 0) return TakeBackDir(path, dirFd, szName, make);
    const Fd records(OpenRecords(path, dirFd, true));
    if (!records.Ok()) return Fd();
    const auto turn = FlockGuard::Within(records.Get(), LOCK_EX, kTurnSeconds);
    if (!turn.Held()) return Fd();
    Fd fd(openat(dirFd, szName, kDirFlags));
    if (fd.Ok() && Trusted(fd.Get())) return fd;
    return TakeBackDir(path, dirFd, szName, make);
}

// Whether a directory's open failed on what is at the name rather than on
// root's own means: a link, a non-directory, a mount root may not enter.
bool NotADirOfRoots(int err) {
    return err == ELOOP || err == ENOTDIR || err == EACCES;
}

// The directory of a fixed path's way (not made): its descriptor, or -1 with
// errno (ENOENT logged, EPERM refused).
Fd OpenWayDir(std::string_view path, int dirFd, const char *szName) {
    Fd fd(openat(dirFd, szName, kDirFlags));
    const int err = errno;
    if (fd.Ok()) {
        if (Trusted(fd.Get())) return fd;
    } else if (err == ENOENT) {
        QLIBC_LOG(LOG_ERR, "%.*s: %s is missing", static_cast<int>(path.size()), path.data(),
                  szName);
        errno = ENOENT;
        return Fd();
    } else if (!NotADirOfRoots(err)) {
        return Fd();
    }
    return Refuse(path, dirFd, szName);
}

// The last directory of a fixed path, made as make says where it is missing,
// and with make.replacePlanted taken back from whatever else is there.
Fd OpenLastDir(std::string_view path, int dirFd, const char *szName, const Make &make) {
    Fd fd(openat(dirFd, szName, kDirFlags));
    int err = errno;
    if (fd.Ok()) {
        if (Trusted(fd.Get())) return fd;
    } else if (err == ENOENT) {
        fd = MakeDirAt(dirFd, szName, make);
        err = errno;
        if (fd.Ok()) {
            // One made here is checked as well: a process that is not root makes no folder of
            // root's.
            return Trusted(fd.Get()) ? std::move(fd) : Refuse(path, dirFd, szName);
        }
        if (err != EEXIST) return Fd();
        // Another process made the name first.
        if (!make.replacePlanted) {
            fd.Reset(openat(dirFd, szName, kDirFlags));
            if (fd.Ok() && Trusted(fd.Get())) return fd;
        }
    } else if (!NotADirOfRoots(err)) {
        return Fd();
    }
    if (!make.replacePlanted) return Refuse(path, dirFd, szName);
    return TakeBackDirInTurn(path, dirFd, szName, make);
}

// The parts of an absolute path of plain parts; false (EINVAL) for another.
bool PartsOf(std::string_view path, std::vector<std::string> *pParts) {
    if (path.empty() || path[0] != '/' || !names::PartsArePlain(path, {.empty = true})) {
        errno = EINVAL;
        return false;
    }
    for (std::string_view part : Parts(path)) pParts->emplace_back(part);
    return true;
}

// The descriptor handed to the caller, blocking unless the caller asked otherwise.
Fd Handed(Fd *pFd, int flags) {
    if ((flags & O_NONBLOCK) == 0) {
        const int now = fcntl(pFd->Get(), F_GETFL);
        if (now >= 0) (void)fcntl(pFd->Get(), F_SETFL, now & ~O_NONBLOCK);
    }
    return std::move(*pFd);
}

// What a file at a fixed name must be to be root's own.
struct Owned {
    bool shared = false;    // in a folder others can write
    bool recorded = false;  // only a file with its second name in records counts
    int records = -1;       // root's folder of records there, open (-1: none)
};

bool IsRootsFile(const struct stat &st, const char *szName, const Owned &owned) {
    if (!S_ISREG(st.st_mode)) return false;
    if (!owned.shared) return true;
    if (st.st_uid != 0) return false;
    if (!owned.recorded) return st.st_nlink == 1;
    struct stat kept;
    return owned.records >= 0 && fstatat(owned.records, szName, &kept, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(kept.st_mode) && kept.st_dev == st.st_dev && kept.st_ino == st.st_ino;
}

// A fixed file's name and how the call opens it.
struct FileAt {
    std::string_view path;
    int dir;           // its folder, open
    const char *name;  // its name there
    int base;          // the flags every open of it takes
    int flags;         // the caller's
};

// What the entry at a fixed file's name is.
enum class At { kRoots, kMissing, kOther, kFailed };

// Opens the entry at the name as root's own file (into *pFd), or says what is
// there. kFailed with errno where root's own file did not open; any other
// entry that did not open (a link, a fifo or socket, a directory, a running
// program, a lease, a mount root may not enter) is kOther, whatever the
// open's errno.
At Look(const FileAt &at, const Owned &owned, Fd *pFd) {
    // A second try where root's file took the place of what did not open:
    // only root replaces that file, so a second failure is its own.
    for (int attempt = 0;; ++attempt) {
        pFd->Reset(openat(at.dir, at.name, at.base));
        const int err = errno;
        struct stat st;
        if (pFd->Ok()) {
            if (fstat(pFd->Get(), &st) != 0) return At::kFailed;
            if (IsRootsFile(st, at.name, owned) && !AccountMayHaveMounted(pFd->Get()))
                return At::kRoots;
            pFd->Reset();
            return At::kOther;
        }
        if (err == ENOENT) return At::kMissing;
        if (fstatat(at.dir, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? At::kMissing : At::kOther;
        if (!IsRootsFile(st, at.name, owned)) return At::kOther;
        if (attempt > 0) {
            errno = err;
            return At::kFailed;
        }
    }
}

// Root's own file found at the name, truncated only now when the caller asked.
Fd Use(Fd *pFd, int flags) {
    if ((flags & O_TRUNC) != 0 && ftruncate(pFd->Get(), 0) != 0) return Fd();
    return Handed(pFd, flags);
}

// Makes the file's second name in root's records (after an old one), so
// that the file counts as root's own at the name: false with errno.
bool Record(int records, int dirFd, const std::string &temp, const char *szName) {
    if (unlinkat(records, szName, 0) != 0 && errno != ENOENT) return false;
    return linkat(dirFd, temp.c_str(), records, szName, 0) == 0;
}

// Takes the name back for a fresh file of root's (mode how.mode, its record
// made first where asked): its descriptor, opened with the flags of the
// place, or -1 with errno (EPERM, logged, where the name cannot be taken).
Fd TakeBackFile(const FileAt &at, const RootFile &how, const Owned &owned) {
    std::string temp;
    const Fd held(file::MakeTempAt(at.dir, AsideTemplate(at.name).c_str(), &temp));
    if (!held.Ok()) return Fd();
    // The caller's own open file, with its flags and without the maker's lock.
    Fd fd(openat(at.dir, temp.c_str(), at.base));
    bool ok = fd.Ok() && SameFile(fd.Get(), held.Get()) && fchmod(held.Get(), how.mode) == 0;
    if (ok && owned.recorded) ok = Record(owned.records, at.dir, temp, at.name);
    Fd theirs;
    const auto usable = [&](const char *szAt) {
        Fd found(openat(at.dir, szAt, at.base));
        struct stat st;
        return found.Ok() && fstat(found.Get(), &st) == 0 && IsRootsFile(st, at.name, owned) &&
                       !AccountMayHaveMounted(found.Get())
                   ? found.Release()
                   : -1;
    };
    if (ok &&
        PutAtName(at.path, at.dir, temp, at.name, (at.flags & O_EXCL) != 0, usable, &theirs)) {
        if (!theirs.Ok()) return Handed(&fd, at.flags);
        (void)unlinkat(at.dir, temp.c_str(), 0);
        return Use(&theirs, at.flags);
    }
    const int err = errno;
    (void)unlinkat(at.dir, temp.c_str(), 0);
    if (owned.recorded) (void)unlinkat(owned.records, at.name, 0);
    if (err == EBUSY) return Refuse(at.path, at.dir, at.name);
    errno = err;
    return Fd();
}

// The name of a file taken back in turn, as TakeBackDirInTurn takes a
// folder's, under the lock of root's own folder there (which holds the
// records too, so the record and the name are made on the same file).
Fd TakeBackFileInTurn(const FileAt &at, const RootFile &how, Owned owned) {
    Fd records;
    if (owned.records < 0) {
        records = OpenRecords(at.path, at.dir, true);
        if (!records.Ok()) return Fd();
        owned.records = records.Get();
    }
    const auto turn = FlockGuard::Within(owned.records, LOCK_EX, kTurnSeconds);
    if (!turn.Held()) return Fd();
    if ((at.flags & O_EXCL) == 0) {
        Fd fd;
        const At found = Look(at, owned, &fd);
        if (found == At::kRoots) return Use(&fd, at.flags);
        if (found == At::kFailed) return Fd();
        if (found == At::kOther && !how.replacePlanted) return Refuse(at.path, at.dir, at.name);
    }
    return TakeBackFile(at, how, owned);
}

}  // namespace

Fd OpenRootDir(std::string_view path, const Make *make) {
    std::vector<std::string> parts;
    if (!PartsOf(path, &parts)) {
        QLIBC_LOG(LOG_ERR, "refused %.*s: not an absolute path of plain parts",
                  static_cast<int>(path.size()), path.data());
        return Fd();
    }
    Fd dir(open("/", kDirFlags));
    if (!dir.Ok()) return Fd();
    if (!Trusted(dir.Get())) return Refuse(path, dir.Get(), ".");
    for (size_t i = 0; i < parts.size(); ++i) {
        const char *name = parts[i].c_str();
        // Only a last directory is made or taken back: a way that is not
        // there is not root's to lay.
        const bool last = i + 1 == parts.size();
        Fd next(last && make != nullptr ? OpenLastDir(path, dir.Get(), name, *make)
                                        : OpenWayDir(path, dir.Get(), name));
        if (!next.Ok()) return Fd();
        dir = std::move(next);
    }
    return dir;
}

bool OpenRootParent(std::string_view path, Place *pPlace, const Make *make) {
    std::string_view parent, name;
    const bool absolute = path.starts_with('/');
    if (!absolute) errno = EINVAL;
    if (!absolute || !SplitLast(path, &parent, &name)) {
        QLIBC_LOG(LOG_ERR, "refused %.*s: no file name at its end", static_cast<int>(path.size()),
                  path.data());
        return false;
    }
    pPlace->dir = OpenRootDir(parent, make);
    if (!pPlace->dir.Ok()) return false;
    pPlace->name.assign(name);
    return true;
}

Fd OpenRootFile(std::string_view path, int flags, const RootFile &how) {
    Place parent;
    if (!OpenRootParent(path, &parent)) return Fd();
    return OpenRootFileIn(parent, path, flags, how);
}

bool IsSharedFolder(const struct stat &st) {
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
}

AtOnce OpenRootFileAtOnce(std::string_view path, Fd *pFd) {
    pFd->Reset();
    if (path.size() >= PATH_MAX || path.empty() || path[0] != '/' ||
        !names::PartsArePlain(path, {.empty = true}))
        return AtOnce::kNotLooked;
    const std::vector<std::string_view> parts = Parts(path);
    if (parts.empty()) return AtOnce::kNotLooked;
    // Each folder looked at by its path, from "/", up to a part that is a
    // link, missing or no folder: one that only root changes keeps the
    // entries looked at in it, so the open below passes the very folders
    // looked at. A file system is asked whether an account mounted it only
    // where the device changes (one device is one file system), and only on
    // a way that passes a shared folder.
    std::string way = "/";
    std::vector<size_t> mounts;  // the ways (lengths of way) where the device changes
    struct stat dir = {};
    bool shared = false, roots = true;
    for (size_t i = 0;; ++i) {
        const dev_t before = dir.st_dev;
        if (lstat(way.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
            return shared ? AtOnce::kWalk : AtOnce::kNoSharedFolder;
        shared = shared || IsSharedFolder(dir);
        roots = roots && OnlyRootChanges(dir);
        if (i == 0 || dir.st_dev != before) mounts.push_back(way.size());
        if (i + 1 == parts.size()) break;
        if (way.size() > 1) way += '/';
        way += parts[i];
    }
    if (!shared) return AtOnce::kNoSharedFolder;
    if (!roots) return AtOnce::kWalk;
    for (size_t len : mounts) {
        struct statfs sf;
        if (statfs(way.substr(0, len).c_str(), &sf) != 0 || sf.f_type == FUSE_SUPER_MAGIC)
            return AtOnce::kWalk;
    }
    Fd fd = OpenNoLinks(AT_FDCWD, std::string(path).c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (!fd.Ok() || fstat(fd.Get(), &st) != 0) return AtOnce::kWalk;
    const Owned owned{.shared = (dir.st_mode & kOthersWrite) != 0};
    if (!IsRootsFile(st, std::string(parts.back()).c_str(), owned) ||
        (st.st_dev != dir.st_dev && AccountMayHaveMounted(fd.Get())))
        return AtOnce::kWalk;
    // O_NONBLOCK only guarded the open: a regular file's reads do not heed it.
    if (fcntl(fd.Get(), F_SETFL, 0) != 0) return AtOnce::kWalk;
    *pFd = std::move(fd);
    return AtOnce::kOpened;
}

Fd OpenRootFileIn(const Place &parent, std::string_view path, int flags, const RootFile &how) {
    const Fd &dir = parent.dir;
    const std::string &name = parent.name;
    struct stat st;
    if (fstat(dir.Get(), &st) != 0) return Fd();
    const bool create = (flags & O_CREAT) != 0;
    Owned owned;
    owned.shared = (st.st_mode & kOthersWrite) != 0;
    owned.recorded = owned.shared && how.recorded;
    Fd records;
    if (owned.recorded) {
        records = OpenRecords(path, dir.Get(), create);
        if (!records.Ok() && create) return Fd();
        owned.records = records.Get();
    }
    const int base = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const FileAt place{path, dir.Get(), name.c_str(), base, flags};
    // Made at the name itself where nothing is there; a recorded file is made
    // with its record, under the records' lock.
    if (create && !owned.recorded) {
        Fd made(openat(dir.Get(), name.c_str(), base | O_CREAT | O_EXCL, how.mode));
        if (made.Ok()) {
            (void)fchmod(made.Get(), how.mode);
            return Handed(&made, flags);
        }
        if (errno != EEXIST || (flags & O_EXCL) != 0) return Fd();
    } else if (create && (flags & O_EXCL) != 0) {
        return TakeBackFileInTurn(place, how, owned);
    }
    Fd fd;
    const At at = Look(place, owned, &fd);
    if (at == At::kRoots) return Use(&fd, flags);
    if (at == At::kFailed) return Fd();
    if (at == At::kMissing && !create) {
        errno = ENOENT;
        return Fd();
    }
    if (at == At::kOther && (!create || !how.replacePlanted || !owned.shared))
        return Refuse(path, dir.Get(), name.c_str());
    return TakeBackFileInTurn(place, how, owned);
}

}  // namespace qlibc::dirs
