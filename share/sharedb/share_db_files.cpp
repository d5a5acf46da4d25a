/*
 * Describes the share cache to the account-store code and holds the helpers that the other share
 * functions build on. UpperKey makes the keys, Rewind starts a walk, and Unpack turns a stored
 * value into a DRAVSHARE. The path tests and name lookups at the end work on such records.
 */
#include <cstring>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "drav_storage.h"
#include "share/sharedb/sharedb_internal.h"

namespace drav::sharedb {
namespace {

using File = account::CacheFile<DRAV_SHARE_DB>;

// The cache is one file: its base is its whole name.
const File kFiles[] = {{"", &DRAV_SHARE_DB::pDb, false, false}};
QLIBBDB *DRAV_SHARE_DB::*const kMarks[] = {&DRAV_SHARE_DB::pDb};
const account::Source<DRAV_SHARE_DB> kSources[] = {{kSmbConf, &DRAV_SHARE_DB::pDb}};

int BuildFromSmbConf(DRAV_SHARE_DB *pDB, account::SourceReads *reads) {
    qlibc::FilePtr fp(qlibc::file::OpenStream(kSmbConf, "r"));
    if (fp == nullptr) return QLIBC_FAIL(QLIBC_E_OPEN);
    // The layout builds only into a file it has just made (account_store.h).
    return BuildFrom(fp.get(), pDB, true, reads);
}

// Copied with memcpy because the value may not be aligned for a 32-bit read.
uint32_t Word(const unsigned char *p, int index) {
    uint32_t w;
    memcpy(&w, p + 4 * index, sizeof(w));
    return w;
}

}  // namespace

const account::CacheLayout<DRAV_SHARE_DB> kShareCache = {
    kDefaultDb, kTempBase, kFiles,           kFiles,  kMarks,
    kSources,   false,     BuildFromSmbConf, "share", "DRAVShareDBRebuild",
    false,      false};

// The local static is built once, on the first call, and all callers share it.
account::KeptCache<DRAV_SHARE_DB> &KeptShares() {
    static account::KeptCache<DRAV_SHARE_DB> kept(kShareCache);
    return kept;
}

// Returns the key length with its terminator, so "home" gives "HOME" and 5. szKey must hold
// kKeyMax bytes.
int UpperKey(const char *szName, char *szKey, std::source_location where) {
    int n = QLIBCUnicodeUTF8StrUpper(szName, szKey, kKeyMax);
    if (n >= 0 && n < kKeyMax) return n + 1;
    qlibc::LogAt(where, LOG_ERR, "QLIBCUnicodeUTF8StrUpper [%s] failed.", szName);
    // Only the too-long case sets an error here; a negative result keeps the one already set.
    if (n >= kKeyMax) qlibc::ErrAt(QLIBC_E_BUFFER, where);
    return -1;
}

// On success *ppShare is one block: the struct, then its strings. Pass null or an earlier record,
// whose block is reused or grown, so pointers into it do not outlast the next call. The caller
// frees it, also after a failure.
int Unpack(const void *pValue, int cbValue, DRAVSHARE **ppShare, std::source_location where) {
    const auto *v = static_cast<const unsigned char *>(pValue);
    // Words 1-6 string offsets, 7-10 the numbers, 11 the value's length, 12 the
    // record's, 13 the encryption key's length.
    if (v == nullptr || cbValue < kValueHeader + 1 || static_cast<int>(Word(v, 11)) != cbValue ||
        static_cast<int>(Word(v, 12)) != cbValue - 4 || v[cbValue - 1] != '\0') {
        qlibc::ErrAt(QLIBC_E_BADTEXT, where);
        return -1;
    }
    // Offsets count from byte 4, so a 100-byte value must say 100 in word 11 and 96 in word 12.
    const int cbImage = cbValue - 4;
    uint32_t offs[6];
    for (int i = 0; i < 6; ++i) {
        offs[i] = Word(v, 1 + i);
        // Each offset must land in the string area. As the value's last byte is known to be zero,
        // every string then ends inside the block.
        if (offs[i] < static_cast<uint32_t>(kImageHeader) ||
            offs[i] >= static_cast<uint32_t>(cbImage)) {
            qlibc::ErrAt(QLIBC_E_BADTEXT, where);
            return -1;
        }
    }
    const int cbStrings = cbImage - kImageHeader;
    const int cbRecord = static_cast<int>(sizeof(DRAVSHARE)) + cbStrings;
    void *pBuf = *ppShare;
    int cap = *ppShare != nullptr ? (*ppShare)->cbAlloc : 0;
    if (QLIBCCheckAndRealloc(&pBuf, &cap, cbRecord) != 0) {
        // The caller's pointer is updated on this path too, so it matches what the reallocation
        // left.
        qlibc::LogAt(where, LOG_ERR, "QLIBCCheckAndRealloc failed. draverr=0x%04X", QLIBCErrGet());
        *ppShare = static_cast<DRAVSHARE *>(pBuf);
        return -1;
    }
    auto *p = static_cast<DRAVSHARE *>(pBuf);
    char *strings = reinterpret_cast<char *>(p) + sizeof(DRAVSHARE);
    memcpy(strings, v + kValueHeader, static_cast<size_t>(cbStrings));
    char **ptrs[6] = {&p->szName,         &p->szComment,   &p->szPath,
                      &p->szNoAccessList, &p->szWriteList, &p->szReadList};
    // The stored header is not copied, so its size comes off: an offset equal to kImageHeader
    // points at strings[0].
    for (int i = 0; i < 6; ++i) *ptrs[i] = strings + (offs[i] - kImageHeader);
    p->fType = static_cast<int>(Word(v, 7));
    p->fBrowseable = static_cast<int>(Word(v, 8));
    p->ftpPrivilege = static_cast<int>(Word(v, 9));
    p->status = Word(v, 10);
    // Kept so that the next Unpack into this record knows how much room it has.
    p->cbAlloc = cap;
    p->cbPacked = cbRecord;
    p->lenEncKey = static_cast<int>(Word(v, 13));
    *ppShare = p;
    return 0;
}

int Rewind(DRAV_SHARE_DB *pDB, std::source_location where) {
    if (QLIBCBdbCursorSetType(pDB->pDb, QLIBBDB_CURSOR_FIRST) == 0) return 0;
    qlibc::LogAt(where, LOG_ERR, "QLIBCBdbCursorSetType() failed, draverr=0x%04X", QLIBCErrGet());
    return -1;
}

// The path must be the volume's own root; a share on a folder below it does not count.
bool IsUSBShare(const DRAVSHARE *pShare) {
    if (!std::string_view(pShare->szPath).starts_with("/volumeUSB")) return false;
    DRAV_VOLUME_PATH vol;
    return DRAVVolumePathParse(pShare->szPath, &vol) == 0 &&
           strcmp(vol.szVolPath, pShare->szPath) == 0;
}

// Here the prefix alone decides, so folders below the volume count too.
bool IsSATAShare(const DRAVSHARE *pShare) {
    return std::string_view(pShare->szPath).starts_with("/volumeSATA");
}

// Gives 0 for a null name, a failed lookup or a failed test alike; test runs only on a record that
// was found.
int NamedShareIs(const char *szName, bool (*test)(const DRAVSHARE *)) {
    if (szName == nullptr) return 0;
    DRAVSHARE *pShare = nullptr;
    int rc = DRAVShareGet(szName, &pShare);
    drav::SharePtr share(pShare);
    return rc == 0 && test(share.get()) ? 1 : 0;
}

// Returns the length of the path written to szOut, or -1.
int StreamPathGet(const char *szName, const char *szStream, char *szOut, int cbOut) {
    DRAVSHARE *pShare = nullptr;
    int rc = DRAVShareGet(szName, &pShare);
    drav::SharePtr share(pShare);
    if (rc != 0) return -1;
    if (DRAVEAPathGet(DRAV_EA_PATH_DIR, share->szPath, szStream, szOut, cbOut) != 0) return -1;
    return static_cast<int>(strlen(szOut));
}

// The slash check keeps whole components apart: "/a/b" holds "/a/b" and "/a/b/c" but not "/a/bc".
// path must come without a trailing slash.
bool HoldsPath(std::string_view path, std::string_view attr) {
    return attr.starts_with(path) && (attr.size() == path.size() || attr[path.size()] == '/');
}

}  // namespace drav::sharedb
