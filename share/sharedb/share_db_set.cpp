#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "share/share/share_internal.h"
#include "share/sharedb/sharedb_internal.h"

namespace drav::sharedb {
namespace {

// The checked compact copy stored under its name (the old name's record
// replaced, else a record of the name refused). With stored, the file holds
// no share but those keys, and the key stored is added. The old name's record
// goes only once the new one is stored: a refused store keeps it.
int StoreCopy(DRAV_SHARE_DB *pDB, const char *szOldName, const DRAVSHARE *pCopy,
              StoredKeys *stored = nullptr) {
    char key[kKeyMax], oldKey[kKeyMax];
    int cbKey = UpperKey(pCopy->szName, key);
    if (cbKey < 0) return -1;
    int cbOld = -1;
    if (szOldName != nullptr) {
        cbOld = UpperKey(szOldName, oldKey);
        if (cbOld < 0) return -1;
    } else if (stored != nullptr && !stored->MayHold({key, static_cast<size_t>(cbKey)})) {
        (void)NoSuchShare();
    } else if (DRAVShareDBCheckExists(pDB, key, cbKey - 1, nullptr, 0) == 1) {
        return QLIBC_FAIL(DRAV_E_SHARE_EXISTS);
    }
    // Most values fit the buffer here: no allocation a store.
    alignas(8) unsigned char packed[2048];
    const int cbValue = PackInto(pCopy, packed, sizeof(packed));
    if (cbValue < 0) return -1;
    qlibc::MallocPtr<void> large;
    const void *value = packed;
    if (cbValue > static_cast<int>(sizeof(packed))) {
        large.reset(DRAVShareDBPack(pCopy));
        if (!large) return -1;
        value = large.get();
    }
    if (QLIBCBdbSet(pDB->pDb, key, cbKey, value, cbValue) != 0) return -1;
    // The same key was written over in the set itself.
    if (cbOld >= 0 && (cbOld != cbKey || memcmp(oldKey, key, static_cast<size_t>(cbKey)) != 0))
        (void)QLIBCBdbDelete(pDB->pDb, oldKey, cbOld);
    if (stored != nullptr) stored->Add({key, static_cast<size_t>(cbKey)});
    return 0;
}

// Only what the writer can put into smb.conf is stored: a record it refuses
// would fail every later write-back. pCopy: made by AllocAsRead.
int StoreCarried(DRAV_SHARE_DB *pDB, const char *szOldName, const DRAVSHARE *pCopy,
                 StoredKeys *stored = nullptr) {
    if (drav::share::WriterCarriesAsRead(pCopy) != 0) return -1;
    return StoreCopy(pDB, szOldName, pCopy, stored);
}

}  // namespace

namespace {

uint64_t HashOf(std::string_view key) {
    const uint64_t h = std::hash<std::string_view>{}(key);
    return h != 0 ? h : 1;
}

}  // namespace

bool StoredKeys::MayHold(std::string_view key) {
    if ((n_ == 0 && ascending_.empty()) || key > last_) return false;
    Spread();
    const uint64_t h = HashOf(key);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask; slots_[i] != 0; i = (i + 1) & mask)
        if (slots_[i] == h) return true;
    return false;
}

void StoredKeys::Add(std::string_view key) {
    const uint64_t h = HashOf(key);
    if ((n_ == 0 && ascending_.empty()) || key > last_) {
        last_.assign(key);
        ascending_.push_back(h);
        return;
    }
    Insert(h);
}

void StoredKeys::Spread() {
    for (uint64_t h : ascending_) Insert(h);
    ascending_.clear();
}

void StoredKeys::Insert(uint64_t h) {
    // Kept at most half full, so that a probe ends soon.
    if (2 * (n_ + 1) > slots_.size()) {
        std::vector<uint64_t> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : 2 * old.size(), 0);
        n_ = 0;
        for (uint64_t o : old)
            if (o != 0) Place(o);
    }
    Place(h);
}

void StoredKeys::Place(uint64_t h) {
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    while (slots_[i] != 0 && slots_[i] != h) i = (i + 1) & mask;
    if (slots_[i] == 0) ++n_;
    slots_[i] = h;
}

int Put(DRAV_SHARE_DB *pDB, const char *szOldName, const DRAVSHARE *pShare) {
    if (pDB == nullptr || pDB->pDb == nullptr || pShare == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    // A compact copy, so that the record's checks hold for what is stored.
    drav::SharePtr copy(drav::share::AllocAsRead(pShare));
    if (!copy) return -1;
    return StoreCarried(pDB, szOldName, copy.get());
}

int PutAsRead(DRAV_SHARE_DB *pDB, const DRAVSHARE *pRead, StoredKeys *stored, bool replace) {
    if (pDB == nullptr || pDB->pDb == nullptr || pRead == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    return StoreCarried(pDB, replace ? pRead->szName : nullptr, pRead, stored);
}

}  // namespace drav::sharedb

int DRAVShareDBSet(DRAV_SHARE_DB *pDB, const char *szOldName, const DRAVSHARE *pShare) {
    if (pDB == nullptr || pDB->pDb == nullptr || pShare == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    // The comment as Samba will read it back from smb.conf.
    DRAVSHARE t = *pShare;
    std::string comment;
    if (pShare->szComment != nullptr) {
        comment = drav::share::SambaSqueezed(pShare->szComment);
        t.szComment = comment.data();
    }
    // What the caller sets: only what smb.conf carries as set (ConfCarries
    // holds the writer's checks too).
    drav::SharePtr copy(DRAVShareAlloc(&t));
    if (!copy || drav::share::ConfCarries(copy.get()) != 0) return -1;
    return drav::sharedb::StoreCopy(pDB, szOldName, copy.get());
}
