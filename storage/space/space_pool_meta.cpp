#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/cxx/io.h"
#include "storage/space/space_internal.h"
#include "storage/storage_errors.h"

namespace {

constexpr off_t kFirstEntry = DRAV_POOL_META_HEADER_SIZE;
constexpr size_t kField = DRAV_POOL_META_FIELD;

struct Entry {
    char key[kField];
    char value[kField];
};

// Where the live entries lie: the callback gets each live entry with its
// offset and gives true to stop there. 1 stopped, 0 every live entry seen,
// -1 after a short read. *pFree receives the first free slot before the
// end (-1: none), *pEnd the offset after the last entry read.
template <class F>
int Scan(const POOL_META *pMeta, F &&onLive, off_t *pFree = nullptr, off_t *pEnd = nullptr) {
    off_t at = kFirstEntry;
    if (pFree != nullptr) *pFree = -1;
    for (uint32_t live = 0; live < pMeta->count; at += sizeof(Entry)) {
        Entry e;
        if (!qlibc::PreadExactly(pMeta->fd, &e, sizeof(e), at)) {
            QLIBC_LOG(LOG_ERR, "failed to read meta from %s ", pMeta->szPath);
            return -1;
        }
        e.key[kField - 1] = '\0';
        e.value[kField - 1] = '\0';
        if (strcmp(e.key, DRAV_POOL_META_DELETED) == 0) {
            if (pFree != nullptr && *pFree < 0) *pFree = at;
            continue;
        }
        ++live;
        if (onLive(at, e)) return 1;
    }
    if (pEnd != nullptr) *pEnd = at;
    return 0;
}

// One text as a whole field, zero-filled; false when it does not fit.
bool Field(std::string_view text, char (&field)[kField]) {
    memset(field, 0, sizeof(field));
    return qlibc::CopyWhole(field, text);
}

// One field at an offset.
bool PutField(const POOL_META *pMeta, off_t at, std::string_view text) {
    char field[kField];
    return Field(text, field) && qlibc::PwriteAll(pMeta->fd, field, sizeof(field), at);
}

// The header of the handle at offset 0.
bool HeaderWrite(const POOL_META *pMeta) {
    if (lseek(pMeta->fd, 0, SEEK_SET) != 0 || DRAVSpacePoolMetaHeaderSet(pMeta) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to set meta header");
        return false;
    }
    return true;
}

bool Usable(const POOL_META *pMeta) {
    return pMeta != nullptr && pMeta->fd >= 0;
}

int MetaAdd(POOL_META *pMeta, const char *szKey, const char *szValue) {
    Entry e;
    if (!Usable(pMeta) || szKey == nullptr || szValue == nullptr || !Field(szKey, e.key) ||
        !Field(szValue, e.value) || strcmp(szKey, DRAV_POOL_META_DELETED) == 0) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // Every live entry is looked at, also past a free slot: a key stays unique.
    off_t freeSlot = -1, end = kFirstEntry;
    int found = Scan(
        pMeta, [&](off_t, const Entry &live) { return strcmp(live.key, szKey) == 0; }, &freeSlot,
        &end);
    if (found < 0) return -1;
    if (found == 1) return QLIBC_FAIL(drav::storage::kErrKeyExists);
    off_t at = freeSlot >= 0 ? freeSlot : end;
    // Key and value in one write, so that a slot never holds a key without its value.
    if (!qlibc::PwriteAll(pMeta->fd, &e, sizeof(e), at)) {
        QLIBC_LOG(LOG_ERR, "failed to write meta (%s,%s)", szKey, szValue);
        return -1;
    }
    ++pMeta->count;
    if (!HeaderWrite(pMeta)) {
        // The count on disk is the old one: a reused slot is freed again, so
        // that the live entries behind it stay within that count.
        --pMeta->count;
        if (freeSlot >= 0) (void)PutField(pMeta, freeSlot, DRAV_POOL_META_DELETED);
        return -1;
    }
    return 0;
}

// The first live entry whose key (byKey) or value equals the text.
int Find(POOL_META *pMeta, const char *szText, bool byKey, off_t *pAt, Entry *pEntry) {
    return Scan(pMeta, [&](off_t at, const Entry &e) {
        if (strcmp(byKey ? e.key : e.value, szText) != 0) return false;
        *pAt = at;
        *pEntry = e;
        return true;
    });
}

// The other half of the first live entry that has the text as key (byKey)
// or as value, cut to the buffer.
int Lookup(POOL_META *pMeta, const char *szText, bool byKey, char *szBuf, int cbBuf) {
    off_t at = 0;
    Entry e;
    int rc = Find(pMeta, szText, byKey, &at, &e);
    if (rc == 1) qlibc::CopyCut(szBuf, static_cast<size_t>(cbBuf), byKey ? e.value : e.key);
    return rc;
}

int MetaGetValue(POOL_META *pMeta, const char *szKey, char *szBuf, int cbBuf) {
    if (!Usable(pMeta) || szKey == nullptr || szBuf == nullptr || cbBuf <= 0) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    return Lookup(pMeta, szKey, true, szBuf, cbBuf);
}

int MetaGetKey(POOL_META *pMeta, const char *szValue, char *szBuf, int cbBuf) {
    if (!Usable(pMeta) || szValue == nullptr || szBuf == nullptr || cbBuf <= 0) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return Lookup(pMeta, szValue, false, szBuf, cbBuf);
}

int MetaUpdate(POOL_META *pMeta, const char *szKey, const char *szValue) {
    char value[kField];
    if (!Usable(pMeta) || szKey == nullptr || szValue == nullptr || !Field(szValue, value)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    off_t at = 0;
    Entry e;
    int rc = Find(pMeta, szKey, true, &at, &e);
    if (rc != 1) return rc;
    if (!PutField(pMeta, at + static_cast<off_t>(kField), szValue)) {
        QLIBC_LOG(LOG_ERR, "failed to write meta (%s,%s)", szKey, szValue);
        return -1;
    }
    return 1;
}

int MetaDelete(POOL_META *pMeta, const char *szKey) {
    if (!Usable(pMeta) || szKey == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    off_t at = 0;
    Entry e;
    int rc = Find(pMeta, szKey, true, &at, &e);
    if (rc != 1) return rc;
    if (!PutField(pMeta, at, DRAV_POOL_META_DELETED)) {
        QLIBC_LOG(LOG_ERR, "failed to delete meta (%s)", szKey);
        return -1;
    }
    --pMeta->count;
    return HeaderWrite(pMeta) ? 1 : -1;
}

int MetaEnum(POOL_META *pMeta, QLIBSZHASH **ppHash) {
    if (!Usable(pMeta) || ppHash == nullptr || *ppHash == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    bool stored = true;
    if (Scan(pMeta, [&](off_t, const Entry &e) {
            stored = QLIBCSzHashSetValue(ppHash, e.key, e.value) >= 0;
            return !stored;
        }) != 0)
        return -1;
    return 0;
}

constexpr POOL_META_OPS kVersion1 = {MetaAdd,    MetaGetValue, MetaGetKey, MetaUpdate,
                                     MetaDelete, MetaEnum,     1};

// The header into the handle, checked, and the descriptor at the first entry.
bool ReadHeader(POOL_META *pMeta) {
    POOL_META_HEADER header = {};
    memset(pMeta->szMagic, 0, sizeof(pMeta->szMagic));
    pMeta->version = 0;
    pMeta->count = 0;
    if (DRAVSpacePoolMetaHeaderRead(pMeta->fd, &header) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to ReadHeader of pool meta operators");
        return false;
    }
    memcpy(pMeta->szMagic, header.szMagic, sizeof(pMeta->szMagic));
    pMeta->version = header.version;
    pMeta->count = header.count;
    if (strcmp(header.szMagic, DRAV_POOL_META_MAGIC) != 0) {
        QLIBC_LOG(LOG_ERR, "bad magic number: %s", header.szMagic);
        return false;
    }
    if (header.version != kVersion1.version) {
        QLIBC_LOG(LOG_ERR, "failed to init pool meta operators, version: %u", header.version);
        return false;
    }
    return lseek(pMeta->fd, kFirstEntry, SEEK_SET) == kFirstEntry;
}

}  // namespace

int DRAVSpacePoolMetaHeaderRead(int fd, POOL_META_HEADER *pHeader) {
    if (fd < 0 || pHeader == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (drav::space::SpaceIntStrRead(fd, pHeader->szMagic, sizeof(pHeader->szMagic)) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to read magic");
        return -1;
    }
    pHeader->szMagic[sizeof(pHeader->szMagic) - 1] = '\0';
    if (drav::space::SpaceIntIntReadBE(fd, &pHeader->version) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to read version");
        return -1;
    }
    if (drav::space::SpaceIntIntReadBE(fd, &pHeader->count) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to read counts");
        return -1;
    }
    return 0;
}

int DRAVSpacePoolMetaHeaderSet(const POOL_META *pMeta) {
    if (!Usable(pMeta)) return QLIBC_FAIL(QLIBC_E_PARAM);
    char magic[sizeof(pMeta->szMagic)] = {};
    qlibc::CopyCut(magic, pMeta->szMagic);
    if (drav::space::SpaceIntStrWrite(pMeta->fd, magic, sizeof(magic)) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to write magic (%s)", magic);
        return -1;
    }
    if (drav::space::SpaceIntIntWrite(pMeta->fd, pMeta->version) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to write version (%u)", pMeta->version);
        return -1;
    }
    if (drav::space::SpaceIntIntWrite(pMeta->fd, pMeta->count) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to write counts (%u)", pMeta->count);
        return -1;
    }
    return 0;
}

int DRAVSpacePoolMetaOpen(const char *szVgPath, int flags, POOL_META *pMeta, POOL_META_OPS *pOps) {
    if (szVgPath == nullptr || pMeta == nullptr || pOps == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    pMeta->fd = -1;
    char path[257];
    int n = snprintf(path, sizeof(path), "%s/%s", szVgPath, DRAV_POOL_META_LV);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) return QLIBC_FAIL(QLIBC_E_PARAM);
    pMeta->fd = open(path, (flags & O_ACCMODE) | O_CLOEXEC);
    if (pMeta->fd < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to open path: %s, errno=%m", path);
        return -1;
    }
    if (!ReadHeader(pMeta)) {
        DRAVSpacePoolMetaClose(pMeta);
        return -1;
    }
    *pOps = kVersion1;
    return 0;
}

void DRAVSpacePoolMetaClose(POOL_META *pMeta) {
    if (pMeta == nullptr || pMeta->fd < 0) return;
    (void)close(pMeta->fd);
    pMeta->fd = -1;
}
