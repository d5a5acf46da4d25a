// One cache as files: the layout that describes a cache (a set of
// record-database files under a base path, each mirroring one source file),
// the open of one file and of a whole base, the build's reads of its sources
// and the record read every name query shares. Templates over the cache's
// record (DRAV_USER_DB, DRAV_GROUP_DB, DRAV_SHARE_DB): the layout names that
// record's handles as member pointers, so that one implementation opens,
// fills and closes every cache without a cast or a table of offsets.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <source_location>
#include <span>
#include <string>
#include <vector>

#include "core/cxx/file.h"
#include "core/cxx/log.h"
#include "drav_share.h"

namespace drav::account {

// Opens one cache file: read-write, else read-only for a reader that may not
// write it; a file of secrets with the effective uid raised to 0 and made
// root-only.
QLIBBDB *OpenCacheFile(const std::string &path, bool dup, bool secret, int flags);

// Whether the process has no descriptor left (EMFILE, ENFILE): a file that
// did not open for that may well be there. Each such answer is counted.
bool OutOfDescriptors();
// How many times OutOfDescriptors found none in this process: a job that
// asks before and after another's open learns whether it failed so.
unsigned long DescriptorShortages();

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

}  // namespace drav::account
