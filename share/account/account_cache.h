// The user and group caches work alike: a set of record-database files under
// a base path, each mirroring one source file, opened together, checked
// against the sources' stamps and the deprecated marks, and rebuilt under a
// temporary base that is renamed into place. One description per cache, one
// implementation here.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <source_location>
#include <span>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/euid.h"
#include "core/cxx/file.h"
#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "core/cxx/watch.h"
#include "drav_share.h"

namespace drav::account {

// Opens one cache file: read-write, else read-only for a reader that may not
// write it; a file of secrets with the effective uid raised to 0 and made
// root-only.
QLIBBDB *OpenCacheFile(const std::string &path, bool dup, bool secret, int flags);

// The sync record of a cache file: the source's whole seconds in the sync-time
// record (as older readers know it) and, in a record of its own, the stamp
// that tells a change for certain (modification and change times to the
// nanosecond, size, inode, device): a writer that replaces the source in the
// same second, or writes it over in place and puts its times back, is seen.
// A stamp that is not sure (SureStat, or the file changed while it was read)
// is not stored, so that the next check builds again. 0 or -1.
int SyncStampSet(QLIBBDB *pDB, const struct stat &source, bool sure);

// Whether the source changed since the stored stamp: 1 (also a cache without
// the stamp record, as an older build or an unsure read left it), 0 the same,
// -1 (no sync time, or a record that cannot be read).
int SourceChanged(QLIBBDB *pDB, const struct stat &source);

// Whether the process has no descriptor left (EMFILE, ENFILE): a file that
// did not open for that may well be there. Each such answer is counted.
bool OutOfDescriptors();
// How many times OutOfDescriptors found none in this process: a job that
// asks before and after another's open learns whether it failed so.
unsigned long DescriptorShortages();

// fstat of an open source, taken once its change time lies before the coarse
// clock's current tick: the file system stamps a change with that tick, so a
// change made within it can leave every time of the file as it was, and one
// made after it cannot. Waits out the tick of a change just made (a few ms);
// 1 sure, 0 when the file kept changing, -1 when fstat failed.
int SureStat(int fd, struct stat *pSt);

// What one build read of its sources: each with the stamp of the very file it
// read (the stream's, never the path's, which a writer may have replaced
// since), taken before the read and compared after it.
class SourceReads {
  public:
    // The lines of a source as qlibc::file::ReadLines gives them (the same
    // results), its stamp noted; 0x2700 when the stream cannot be stat'ed.
    template <class F>
    int Lines(const char *szPath, F &&visit) {
        qlibc::FilePtr fp(qlibc::file::OpenStream(szPath, "r"));
        if (fp == nullptr) {
            (void)OutOfDescriptors();  // counted when that is why
            return QLIBC_E_OPEN;
        }
        if (!Begin(szPath, fileno(fp.get()))) return QLIBC_E_FSTAT;
        const int rc = qlibc::file::ReadStreamLines(fp.get(), visit);
        return End(szPath, fileno(fp.get())) ? rc : QLIBC_E_FSTAT;
    }
    // The stamps of an open source before its read (Begin, SureStat) and
    // after it (End): false when the stream cannot be stat'ed.
    bool Begin(const char *szPath, int fd);
    bool End(const char *szPath, int fd);
    // Whether every source stayed as it was while it was read, and each read
    // of one source read the same file: else the build holds a mix.
    bool Steady() const;
    // The stamp of a source as it was read (its first read), and whether a
    // cache may trust it; nullptr when it was not read.
    const struct stat *Of(const char *szPath, bool *pSure) const;

  private:
    struct Noted {
        std::string path;
        struct stat st;
        bool sure;    // SureStat's before the read
        bool steady;  // the same after it, and at every read of the path
    };
    std::vector<Noted> noted_;
    Noted begun_{};  // the read between Begin and End
};

// Writes what the cache holds to its file, so that a file put beside it
// afterwards never meets an older cache after a crash. 0 or -1 (0x0B00, logged).
int SyncToDisk(QLIBBDB *pDB, std::source_location where = std::source_location::current());

// Whether a name record exists and the stored name (the value's text up to
// its first ':') into szOut when given: 1, or 0 (notFound recorded at the
// caller's place when there is none; 0x4000 when the value has no ':'; a name
// longer than cbOut gives 0).
int StoredName(QLIBBDB *pNames, const char *szUpperName, int cbName, char *szOut, int cbOut,
               int notFound, std::source_location where = std::source_location::current());

// Removes the files of rebuilds whose process no longer runs ("<temp base>.<pid>"
// and one of the suffixes, as Rebuild names them, and the engine's own beside
// them); a pid that runs, this process's among them, keeps its files.
void RemoveDeadRebuilds(const char *szTempBase, std::span<const std::string> suffixes);

template <class DB>
struct CacheFile {
    const char *szSuffix;
    QLIBBDB *DB::*handle;
    bool dup;     // an id index keeps duplicate keys
    bool secret;  // hashes: readable by root only
};

template <class DB>
struct Source {
    const char *szPath;
    QLIBBDB *DB::*handle;
};

template <class DB>
struct CacheLayout {
    const char *szDefaultBase;
    const char *szTempBase;
    std::span<const CacheFile<DB>> files;        // open order
    std::span<const CacheFile<DB>> renameOrder;  // of a rebuild
    std::span<QLIBBDB * DB::*const> markOrder;   // handles whose marks the check reads
    std::span<const Source<DB>> sources;
    bool raiseEuid;  // for build and rebuild
    int (*build)(DB *, SourceReads *);
    const char *szWhat;       // "user" or "group", in messages
    const char *szRebuildFn;  // the rebuild's name, in messages
    bool logReopenFailure;    // the check logs a failed re-open
    bool logAllocFailure;
};

template <class DB>
void Close(const CacheLayout<DB> &layout, DB *pDB) {
    if (pDB == nullptr) return;
    for (const CacheFile<DB> &f : layout.files)
        if (pDB->*(f.handle) != nullptr) (void)QLIBCBdbClose(pDB->*(f.handle));
    free(pDB);
}

// Opens the files of a base into *ppDB (the old handle closed): 1 when any
// was missing (created, unless the base is the default one), 0 when all were
// there, -1 (then *ppDB is closed and NULL). With fresh every file is made
// new (O_EXCL), and one that is there fails the open.
template <class DB>
int FilesOpen(const CacheLayout<DB> &layout, DB **ppDB, const char *szBase, bool fresh,
              std::source_location where = std::source_location::current()) {
    if (ppDB == nullptr || szBase == nullptr) {
        qlibc::ErrAt(QLIBC_E_PARAM, where);
        return -1;
    }
    auto *pNew = static_cast<DB *>(calloc(1, sizeof(DB)));
    if (pNew == nullptr) {
        if (layout.logAllocFailure)
            qlibc::LogAt(where, LOG_ERR, "errno=%d/%m, malloc failed", errno);
        qlibc::ErrAt(QLIBC_E_NOMEM, where);
        return -1;
    }
    bool isDefault = strcmp(szBase, layout.szDefaultBase) == 0;
    bool missing = false;
    auto fail = [&](const std::string &path) {
        qlibc::LogAt(where, LOG_ERR, "QLIBCBdbOpen [%s] failed. draverr=0x%04X", path.c_str(),
                     QLIBCErrGet());
        Close(layout, pNew);
        Close(layout, *ppDB);
        *ppDB = nullptr;
        return -1;
    };
    for (const CacheFile<DB> &f : layout.files) {
        std::string path = std::string(szBase) + f.szSuffix;
        QLIBBDB *db = fresh ? nullptr : OpenCacheFile(path, f.dup, f.secret, O_RDWR);
        // Not missing, only not opened: a rebuild would fail the same way,
        // and one that got part way would store what it could not read.
        if (db == nullptr && !fresh && OutOfDescriptors()) return fail(path);
        if (db == nullptr && !isDefault) {
            // Made afresh: nothing that lay at the name is used.
            db = OpenCacheFile(path, f.dup, f.secret, O_RDWR | O_CREAT | O_EXCL);
            if (db == nullptr) {
                (void)OutOfDescriptors();  // counted when that is why
                return fail(path);
            }
            (void)QLIBCBdbDeprecatedSet(db, 0);
            missing = true;
        }
        pNew->*(f.handle) = db;
        if (db == nullptr) missing = true;
    }
    Close(layout, *ppDB);
    *ppDB = pNew;
    return missing ? 1 : 0;
}

// Opens a base, building files that were missing: 1 built, 0 present, -1.
// pSteady, when given, is false after a build that read a source that changed
// while it read (SourceReads::Steady).
template <class DB>
int OpenWithBuild(const CacheLayout<DB> &layout, DB **ppDB, const char *szBase, bool fresh = false,
                  std::source_location where = std::source_location::current(),
                  bool *pSteady = nullptr) {
    DB *pNew = nullptr;
    int rc = FilesOpen(layout, &pNew, szBase, fresh, where);
    if (rc < 0) return -1;
    if (rc == 1) {
        SourceReads reads;
        bool ok = layout.build(pNew, &reads) == 0;
        if (pSteady != nullptr) *pSteady = reads.Steady();
        // Everything written on disk. The handles stay: a file this process
        // made and filled needs no check by an open of its own (the next open
        // of another process, or of the renamed file, checks it).
        for (const CacheFile<DB> &f : layout.files) {
            if (!ok) break;
            QLIBBDB *db = pNew->*(f.handle);
            if (db != nullptr && SyncToDisk(db, where) != 0) ok = false;
        }
        if (!ok) {
            Close(layout, pNew);
            return -1;
        }
    }
    Close(layout, *ppDB);
    *ppDB = pNew;
    return rc;
}

// How many times a rebuild reads sources that keep changing under it.
inline constexpr int kBuildRounds = 3;

// Builds a complete set under the temporary base and renames it into place.
template <class DB>
int Rebuild(const CacheLayout<DB> &layout,
            std::source_location where = std::source_location::current()) {
    std::string temp = std::string(layout.szTempBase) + "." + std::to_string(getpid());
    // What a killed rebuild of this pid left at the temporary names goes first;
    // what an account left there is taken back by the create (QLIBCBdbOpen).
    std::vector<std::string> suffixes;
    for (const CacheFile<DB> &f : layout.files) {
        (void)qlibc::dirs::RemoveRootFile(temp + f.szSuffix);
        suffixes.emplace_back(f.szSuffix);
    }
    {
        qlibc::RootEuid root(layout.raiseEuid);
        RemoveDeadRebuilds(layout.szTempBase, suffixes);
    }
    // A rebuild that fails leaves none of its files (those renamed are in place).
    auto removeTemps = [&] {
        qlibc::RootEuid root(layout.raiseEuid);
        for (const CacheFile<DB> &f : layout.files)
            (void)qlibc::dirs::RemoveRootFile(temp + f.szSuffix);
    };
    DB *pTemp = nullptr;
    // A source that changed while the build read it gave a mix of its old and
    // new lines: built again from what it is now, a few times at most (the
    // last build keeps no stamp of it, so that the next check builds again).
    for (int round = 1;; ++round) {
        bool steady = true;
        if (OpenWithBuild(layout, &pTemp, temp.c_str(), true, where, &steady) < 0) {
            removeTemps();
            qlibc::ErrAt(QLIBC_E_OPEN, where);
            return -1;
        }
        if (steady || round == kBuildRounds) break;
        Close(layout, pTemp);
        pTemp = nullptr;
        removeTemps();
    }
    // Closed at the names they were built under: a handle closed after its
    // file was renamed cannot write back what it still held.
    Close(layout, pTemp);
    int rc = 0;
    {
        qlibc::RootEuid root(layout.raiseEuid);
        for (const CacheFile<DB> &f : layout.renameOrder) {
            std::string from = temp + f.szSuffix,
                        to = std::string(layout.szDefaultBase) + f.szSuffix;
            int r = rename(from.c_str(), to.c_str());
            if (r == 0) continue;
            int e = errno;
            qlibc::LogAt(where, LOG_ERR, "rename(%s, %s) = (%d)/%m", from.c_str(), to.c_str(), r);
            qlibc::ErrAt(e == EACCES ? QLIBC_E_ACCESS : QLIBC_E_RENAME, where);
            rc = -1;
            break;
        }
    }
    if (rc != 0) removeTemps();
    return rc;
}

enum class Decision { kNone, kRebuild, kReopen, kFail };

template <class DB>
Decision Check(const CacheLayout<DB> &layout, DB *pDB, const std::source_location &where) {
    for (size_t i = 0; i < layout.files.size(); ++i) {
        std::string path = std::string(layout.szDefaultBase) + layout.files[i].szSuffix;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            qlibc::LogAt(where, LOG_ERR, "stat(%s) failed, so rebuild db. (errno=%s)", path.c_str(),
                         strerror(errno));
            return Decision::kRebuild;
        }
        if (st.st_size <= 8191) {
            qlibc::LogAt(where, LOG_ERR, "st_size(%s)=%lld, so rebuild db.", path.c_str(),
                         static_cast<long long>(st.st_size));
            return Decision::kRebuild;
        }
        int mark = QLIBCBdbDeprecatedGet(pDB->*(layout.markOrder[i]));
        if (mark < 0) return Decision::kFail;
        if (mark == 1) return Decision::kReopen;
    }
    for (const Source<DB> &s : layout.sources) {
        struct stat st;
        if (stat(s.szPath, &st) != 0) {
            int e = errno;
            qlibc::ErrAt(e == EACCES   ? QLIBC_E_ACCESS
                         : e == ENOMEM ? QLIBC_E_NOMEM
                         : e == ENOENT ? 0x0600
                                       : QLIBC_E_FSTAT,
                         where);
            return Decision::kFail;
        }
        int r = SourceChanged(pDB->*(s.handle), st);
        if (r < 0) return Decision::kFail;
        if (r == 1) return Decision::kRebuild;
    }
    return Decision::kNone;
}

// 1 rebuilt or re-opened, 0 current, -1.
template <class DB>
int CheckAndRebuild(const CacheLayout<DB> &layout, DB **ppDB,
                    std::source_location where = std::source_location::current()) {
    if (ppDB == nullptr || *ppDB == nullptr) {
        qlibc::ErrAt(QLIBC_E_PARAM, where);
        return -1;
    }
    Decision d = Check(layout, *ppDB, where);
    if (d == Decision::kFail) return -1;
    if (d == Decision::kNone) return 0;
    if (d == Decision::kRebuild) {
        if (Rebuild(layout, where) != 0) {
            qlibc::LogAt(where, LOG_ERR, "%s failed, draverr=0x%04X", layout.szRebuildFn,
                         QLIBCErrGet());
            return -1;
        }
        // The files this handle holds are the replaced ones: every process
        // that still has them open learns so.
        for (const CacheFile<DB> &f : layout.files)
            if (QLIBCBdbDeprecatedSet((*ppDB)->*(f.handle), 1) != 0) return -1;
    }
    if (OpenWithBuild(layout, ppDB, layout.szDefaultBase, false, where) < 0) {
        if (layout.logReopenFailure)
            qlibc::LogAt(where, LOG_ERR, "DRAVUserDBOpenFile() Error, QLIBError=(0x%04X)",
                         QLIBCErrGet());
        return -1;
    }
    return 1;
}

// Opens the default files into *ppDB (the old handle closed), rebuilding them
// first when one is missing: 0 all were there, 1 rebuilt, -1 (*ppDB untouched).
template <class DB>
int OpenOrRebuild(const CacheLayout<DB> &layout, DB **ppDB,
                  std::source_location where = std::source_location::current()) {
    DB *pDB = nullptr;
    int rc = FilesOpen(layout, &pDB, layout.szDefaultBase, false, where);
    if (rc < 0) return -1;
    if (rc == 1) {
        Close(layout, pDB);
        pDB = nullptr;
        (void)Rebuild(layout, where);
        rc = FilesOpen(layout, &pDB, layout.szDefaultBase, false, where);
        if (rc < 0) return -1;
        if (rc == 1) {
            qlibc::LogAt(where, LOG_ERR, "%s db is still not ready after rebuild", layout.szWhat);
            Close(layout, pDB);
            return -1;
        }
        rc = 1;
    }
    Close(layout, *ppDB);
    *ppDB = pDB;
    return rc;
}

// The default cache, built or rebuilt when needed; NULL.
template <class DB>
DB *OpenDefault(const CacheLayout<DB> &layout,
                std::source_location where = std::source_location::current()) {
    DB *pDB = nullptr;
    int rc = OpenOrRebuild(layout, &pDB, where);
    if (rc < 0) return nullptr;
    if (rc == 0) (void)CheckAndRebuild(layout, &pDB, where);
    return pDB;
}

}  // namespace drav::account

namespace drav::account {

// Whether a source is as its stored stamp tells (SourceChanged's compare:
// the same modification and change times to the nanosecond, size, inode and
// device).
bool SameStamp(const struct stat &a, const struct stat &b);

// fstat of the file an open cache file holds: 0 or -1.
int HeldFileStat(QLIBBDB *pDB, struct stat *pSt);

// Whether a stat shows the very file, unchanged, that an earlier one showed:
// device, inode, size and modification time. The change time is not
// compared: every open of a cache of secrets sets its mode again.
bool SameFile(const struct stat &a, const struct stat &b);

// Whether a file's modification time is older than the coarse clock's tick
// `before`: a later write then stamps a time of its own, so an unchanged
// stat proves the file unchanged. A file written within the tick may be
// written again with the same time.
bool OlderThan(const struct stat &st, const struct timespec &before);

// The default cache of one layout kept open in the process between queries
// (the library serves single-threaded processes). A query takes it under the
// cache's named lock and checks only what tells a change for certain: each
// cache file at its path still the file the handle holds, unchanged since it
// was checked whole, and each source as its stored stamp; while the kernel
// tells of no change to any of those paths since that check (core/cxx/watch.h),
// no stat at all. Anything else (a
// rebuild renamed into place, a write into the file, a source replaced, a
// file too small, a deprecated mark, another process after a fork) closes
// it and opens the default cache again with its whole check, as every query
// did before.
class KeptCacheBase {
  public:
    // Closes every kept cache, so that the next query opens afresh.
    static void ForgetAll();

  protected:
    KeptCacheBase();
    ~KeptCacheBase() = default;
    KeptCacheBase(const KeptCacheBase &) = delete;
    KeptCacheBase &operator=(const KeptCacheBase &) = delete;
    virtual void Forget() = 0;

  private:
    KeptCacheBase *next_;
};

template <class DB>
class KeptCache final : public KeptCacheBase {
  public:
    explicit KeptCache(const CacheLayout<DB> &layout) : layout_(layout) {}
    // Closed at the process's end, as a query's own handle was closed; a
    // forked child that ends leaves the parent's copy alone.
    ~KeptCache() {
        if (pid_ == getpid()) Forget();
    }

    // The cache for one query, checked; NULL when it cannot be opened. A
    // query within a query (the lock taken again) gets the same handle
    // unchecked: it was checked under the lock still held.
    // notices: qlibc::watch::Now() as read under the lock held for the
    // query, 0 to read it here.
    DB *Acquire(const std::source_location &where, unsigned long notices = 0) {
        // Nothing watched changed since the last whole check (a fork moves
        // the mark too): the handle stands.
        if (users_ == 0 && pDB_ != nullptr && sure_ && watched_ &&
            (notices != 0 ? notices : qlibc::watch::Now()) == mark_) {
            ++users_;
            return pDB_;
        }
        const pid_t pid = getpid();
        if (pid != pid_) {
            // A forked child: the parent's handle is never used here. Its
            // pages are all on disk (a query only reads), so closing the
            // copy touches nothing of the parent's.
            Forget();
            pid_ = pid;
        } else if (users_ > 0) {
            ++users_;
            return pDB_;
        }
        // Watched before the check: a change after it is told, one before
        // it is seen by it.
        const bool watched = WatchAll();
        const unsigned long mark = qlibc::watch::Now();
        watched_ = false;
        if (pDB_ == nullptr || !sure_ || !Unchanged()) {
            Reopen(where);
        } else {
            watched_ = watched;
            mark_ = mark;
        }
        if (pDB_ != nullptr) ++users_;
        return pDB_;
    }
    void Release() {
        if (users_ > 0) --users_;
    }

  private:
    static constexpr size_t kMaxFiles = 8;

    void Forget() override {
        Close(layout_, pDB_);
        pDB_ = nullptr;
        sure_ = false;
        watched_ = false;
        users_ = 0;
    }

    bool Unchanged() const {
        struct stat st;
        for (size_t i = 0; i < layout_.files.size(); ++i)
            if (stat(paths_[i].c_str(), &st) != 0 || !SameFile(st, files_[i])) return false;
        for (size_t i = 0; i < layout_.sources.size(); ++i)
            if (stat(layout_.sources[i].szPath, &st) != 0 || !SameStamp(st, sources_[i]))
                return false;
        return true;
    }

    // Every path the check stats, watched; false when one cannot be.
    bool WatchAll() const {
        if (paths_[0].empty()) return false;
        for (size_t i = 0; i < layout_.files.size(); ++i)
            if (!qlibc::watch::Add(paths_[i].c_str())) return false;
        for (const Source<DB> &s : layout_.sources)
            if (!qlibc::watch::Add(s.szPath)) return false;
        return true;
    }

    void Reopen(const std::source_location &where) {
        Close(layout_, pDB_);
        sure_ = false;
        pDB_ = OpenDefault(layout_, where);
        if (pDB_ != nullptr) sure_ = Note();
    }

    // Notes what the handle holds; true when the next query may trust an
    // unchanged stat: every file whole, current and not marked, every source
    // as its stamp.
    bool Note() {
        if (layout_.files.size() > kMaxFiles || layout_.sources.size() > kMaxFiles) return false;
        struct timespec before;
        if (clock_gettime(CLOCK_REALTIME_COARSE, &before) != 0) return false;
        if (paths_[0].empty())
            for (size_t i = 0; i < layout_.files.size(); ++i)
                paths_[i] = std::string(layout_.szDefaultBase) + layout_.files[i].szSuffix;
        for (size_t i = 0; i < layout_.files.size(); ++i) {
            QLIBBDB *db = pDB_->*(layout_.files[i].handle);
            if (db == nullptr || HeldFileStat(db, &files_[i]) != 0 || files_[i].st_size <= 8191 ||
                !OlderThan(files_[i], before) || QLIBCBdbDeprecatedGet(db) != 0)
                return false;
        }
        for (size_t i = 0; i < layout_.sources.size(); ++i) {
            const Source<DB> &s = layout_.sources[i];
            if (stat(s.szPath, &sources_[i]) != 0 ||
                SourceChanged(pDB_->*(s.handle), sources_[i]) != 0)
                return false;
        }
        return true;
    }

    const CacheLayout<DB> &layout_;
    DB *pDB_ = nullptr;
    pid_t pid_ = 0;
    bool sure_ = false;
    bool watched_ = false;    // every path watched since mark_
    unsigned long mark_ = 0;  // qlibc::watch::Now() before the last whole check
    int users_ = 0;
    std::string paths_[kMaxFiles];
    struct stat files_[kMaxFiles] = {};
    struct stat sources_[kMaxFiles] = {};
};

// The kept default cache taken for a job that reads it without its lock, as
// it read a default cache it opened itself (Get() NULL when the open
// failed); given back at the scope's end, and kept open.
template <class DB>
class KeptUse {
  public:
    explicit KeptUse(KeptCache<DB> &kept,
                     std::source_location where = std::source_location::current())
        : kept_(kept), pDB_(kept.Acquire(where)) {}
    ~KeptUse() {
        if (pDB_ != nullptr) kept_.Release();
    }
    KeptUse(const KeptUse &) = delete;
    KeptUse &operator=(const KeptUse &) = delete;
    DB *Get() const { return pDB_; }

  private:
    KeptCache<DB> &kept_;
    DB *pDB_;
};

// The kept default cache of a layout, taken for one query under its named
// lock held shared: Get() is NULL when the lock (0x0400) or the open (0x0900)
// failed, recorded at the caller's place. Finish gives the cache back (it
// stays open) and releases the lock: false (0x0500) when the release fails.
template <class DB, unsigned int kLock, KeptCache<DB> &(*kKept)()>
class LockedCacheOf {
  public:
    explicit LockedCacheOf(std::source_location where = std::source_location::current())
        : lock_(kLock, qlibc::LockMode::kShared, 5) {
        if (!lock_.Held()) {
            qlibc::ErrAt(QLIBC_E_LOCK, where);
            return;
        }
        pDB_ = kKept().Acquire(where, lock_.Notices());
        if (pDB_ == nullptr) qlibc::ErrAt(QLIBC_E_OPEN, where);
    }
    ~LockedCacheOf() { (void)Finish(); }
    LockedCacheOf(const LockedCacheOf &) = delete;
    LockedCacheOf &operator=(const LockedCacheOf &) = delete;
    DB *Get() const { return pDB_; }
    bool Finish(std::source_location where = std::source_location::current()) {
        if (pDB_ != nullptr) kKept().Release();
        pDB_ = nullptr;
        if (lock_.Release() == 0) return true;
        qlibc::ErrAt(QLIBC_E_UNLOCK, where);
        return false;
    }

  private:
    qlibc::NamedLock lock_;
    DB *pDB_ = nullptr;
};

}  // namespace drav::account
