// The rebuild rule: what the check of a cache looks at (each file at its path,
// big enough, not marked deprecated, each source as its stored stamp) and how
// a rebuild goes (a complete set built under a temporary base, again a few
// times while a source keeps changing under it, renamed into place, the
// replaced files marked for every process that still holds them). Templates
// over the cache's record, for the reason account_store.h gives.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <source_location>
#include <span>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/euid.h"
#include "core/cxx/log.h"
#include "share/account/account_stamp.h"
#include "share/account/account_store.h"

namespace drav::account {

// Removes the files of rebuilds whose process no longer runs ("<temp base>.<pid>"
// and one of the suffixes, as Rebuild names them, and the engine's own beside
// them); a pid that runs, this process's among them, keeps its files.
void RemoveDeadRebuilds(const char *szTempBase, std::span<const std::string> suffixes);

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
