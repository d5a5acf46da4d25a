#include <sys/stat.h>

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/cxx/bdb.h"
#include "share/sharedb/sharedb_internal.h"

namespace {

// The paths of one handle's shares, so that a lookup by path asks a few
// prefixes of the path instead of reading every record before the match. It
// answers for the handle while its file is the one read, unchanged and older
// than the clock's tick when it was read, and no record was written or
// deleted in the process since (a handle's writes reach its file later).
struct PathIndex {
    const QLIBBDB *db = nullptr;
    struct stat file = {};
    unsigned long writes = 0;
    std::vector<std::string> keys;                  // every share's key, in key order
    std::unordered_map<std::string, size_t> first;  // a path: its first share's place in keys
};
PathIndex g_index;

bool Current(const QLIBBDB *db, const struct stat &now) {
    return g_index.db == db && g_index.writes == qlibc::bdb::WritesAsked() &&
           drav::account::SameFile(g_index.file, now);
}

void Clear() {
    g_index.db = nullptr;
    g_index.keys.clear();
    g_index.first.clear();
}

// Reads every share of the handle into the index: false (no index) when the
// file may still change within its time stamp or a record cannot be read,
// where the walk gives its own answer.
bool Build(DRAV_SHARE_DB *pDB, const struct stat &now) {
    Clear();
    struct timespec tick;
    if (clock_gettime(CLOCK_REALTIME_COARSE, &tick) != 0 || !drav::account::OlderThan(now, tick))
        return false;
    const unsigned long writes = qlibc::bdb::WritesAsked();
    if (drav::sharedb::Rewind(pDB) != 0) return false;
    void *pKey = nullptr, *pValue = nullptr;
    int cbKey = 0, cbValue = 0;
    DRAVSHARE *pShare = nullptr;
    bool ok = true;
    while (ok && QLIBCBdbCursorGet(pDB->pDb, 1, &pKey, &cbKey, &pValue, &cbValue) == 0) {
        (void)QLIBCBdbCursorSetType(pDB->pDb, QLIBBDB_CURSOR_NEXT);
        ok = drav::sharedb::Unpack(pValue, cbValue, &pShare) == 0;
        if (!ok) break;
        g_index.first.try_emplace(pShare->szPath, g_index.keys.size());
        g_index.keys.emplace_back(static_cast<const char *>(pKey), static_cast<size_t>(cbKey));
    }
    ok = ok && QLIBCErrGet() == QLIBC_E_DBEND;
    QLIBCBdbFree(pKey);
    QLIBCBdbFree(pValue);
    DRAVShareFree(pShare);
    if (!ok) {
        Clear();
        return false;
    }
    g_index.db = pDB->pDb;
    g_index.file = now;
    g_index.writes = writes;
    return true;
}

// The place of the first share whose path holds the attribute: the
// attribute itself, or a part of it that a '/' follows.
size_t FirstHolding(std::string_view attr) {
    size_t best = g_index.keys.size();
    auto ask = [&](std::string_view path) {
        auto it = g_index.first.find(std::string(path));
        if (it != g_index.first.end() && it->second < best) best = it->second;
    };
    for (size_t slash = attr.find('/'); slash != std::string_view::npos;
         slash = attr.find('/', slash + 1))
        ask(attr.substr(0, slash));
    ask(attr);
    return best;
}

// Reads the share at a place of the index into the caller's buffer, the
// cursor left after it as the walk leaves it.
int ReadAt(DRAV_SHARE_DB *pDB, size_t at, DRAVSHARE **ppShare) {
    const std::string &key = g_index.keys[at];
    void *pKey = malloc(key.size());
    if (pKey == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    memcpy(pKey, key.data(), key.size());
    int cbKey = static_cast<int>(key.size());
    void *pValue = nullptr;
    int cbValue = 0;
    (void)QLIBCBdbCursorSetType(pDB->pDb, QLIBBDB_CURSOR_SET);
    int rc = QLIBCBdbCursorGet(pDB->pDb, 1, &pKey, &cbKey, &pValue, &cbValue);
    (void)QLIBCBdbCursorSetType(pDB->pDb, QLIBBDB_CURSOR_NEXT);
    if (rc == 0) rc = drav::sharedb::Unpack(pValue, cbValue, ppShare);
    QLIBCBdbFree(pKey);
    QLIBCBdbFree(pValue);
    return rc;
}

// The answer of the index: the walk's, the cursor left where the walk
// leaves it.
int FromIndex(DRAV_SHARE_DB *pDB, const char *szAttr, DRAVSHARE **ppShare) {
    const size_t at = FirstHolding(szAttr);
    if (at < g_index.keys.size()) return ReadAt(pDB, at, ppShare);
    // None: the buffer holds the last share, and the cursor is at the end.
    if (g_index.keys.empty() ? drav::sharedb::Rewind(pDB) != 0
                             : ReadAt(pDB, g_index.keys.size() - 1, ppShare) != 0)
        return -1;
    void *pKey = nullptr, *pValue = nullptr;
    int cbKey = 0, cbValue = 0;
    const int rc = QLIBCBdbCursorGet(pDB->pDb, 1, &pKey, &cbKey, &pValue, &cbValue);
    (void)QLIBCBdbCursorSetType(pDB->pDb, QLIBBDB_CURSOR_NEXT);
    QLIBCBdbFree(pKey);
    QLIBCBdbFree(pValue);
    if (rc == 0 || QLIBCErrGet() != QLIBC_E_DBEND) return -1;
    return QLIBC_FAIL(DRAV_E_SHARE_NOENT);
}

}  // namespace

int DRAVShareDBGetByAttrStr(DRAV_SHARE_DB *pDB, const char *szAttr, int type, DRAVSHARE **ppShare) {
    if (!QLIBC_CHECK_ARG(nullptr != pDB && nullptr != pDB->pDb, "((void *)0) != pShareDb") ||
        !QLIBC_CHECK_ARG(nullptr != szAttr, "((void *)0) != szShareAttr") ||
        !QLIBC_CHECK_ARG(nullptr != ppShare, "NULL != ppShare"))
        return -1;
    if (type != DRAV_SHARE_ATTR_PATH) return QLIBC_FAIL(QLIBC_E_PARAM);
    struct stat now;
    if (drav::account::HeldFileStat(pDB->pDb, &now) == 0 &&
        (Current(pDB->pDb, now) || Build(pDB, now)))
        return FromIndex(pDB, szAttr, ppShare);
    if (drav::sharedb::Rewind(pDB) != 0) return -1;
    while (DRAVShareDBCursorGet(pDB, ppShare) == 0)
        if (drav::sharedb::HoldsPath((*ppShare)->szPath, szAttr)) return 0;
    if (QLIBCErrGet() != QLIBC_E_DBEND) return -1;
    return QLIBC_FAIL(DRAV_E_SHARE_NOENT);
}
