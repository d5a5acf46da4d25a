// Every query's hot path: the default cache kept open between queries and
// trusted while nothing that tells a change for certain has changed (the
// change notices of core/cxx/watch.h, else a stat of each path against what
// the last whole check noted), taken for one query under the cache's named
// lock, or by a job that reads it without the lock. Templates, inline in each
// query: the record, the lock and the kept cache's accessor are fixed when the
// query is compiled, so that taking an unchanged cache is a few compares in
// the query itself.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cstddef>
#include <source_location>
#include <string>

#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "core/cxx/watch.h"
#include "share/account/account_rebuild.h"
#include "share/account/account_stamp.h"
#include "share/account/account_store.h"

namespace drav::account {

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
