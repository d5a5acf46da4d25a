#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/hash/hash_internal.h"

namespace {

using namespace qlibc::szhash;
using Owned = qlibc::MallocPtr<char>;

// Appends a string at pStrNext; the room is there.
char *Append(QLIBSZHASH *p, const char *sz, size_t len) {
    char *pStr = p->pStrNext;
    memcpy(pStr, sz, len + 1);
    p->pStrNext += len + 1;
    p->cbFree -= static_cast<int>(len + 1);
    return pStr;
}

// Before need more string bytes are stored: rebuilds the block with more slots
// when fewer than a quarter are free, and with a larger string area when the
// free bytes do not exceed the need. *pp follows the block; 0, or -1 with
// 0x0200 and the old block untouched.
int MakeRoom(QLIBSZHASH **pp, int64_t need) {
    QLIBSZHASH *p = *pp;
    int64_t nSlot = p->nSlot;
    if (4 * (int64_t{p->nSlot} - p->nItem) < p->nSlot) nSlot = 4 * int64_t{p->nSlot} - 5;
    int64_t cbData = p->cbData;
    if (p->cbFree > need) {
        if (nSlot == p->nSlot) return 0;
    } else {
        // Room for the value and, for every free slot, an average item as it stands.
        int64_t avg = p->nItem > 0 ? p->cbData / p->nItem : need;
        cbData = need + p->cbData + (int64_t{p->nSlot} - p->nItem) * avg;
    }
    QLIBSZHASH *pNew = NewBlock(nSlot, cbData);
    if (pNew == nullptr) return -1;
    for (int i = 0; i < p->nSlot; ++i) {
        const QLIBSZHASHSLOT &s = p->slot[i];
        if (s.key == nullptr) continue;
        int place = Place(pNew, s.key);
        pNew->slot[place].key = Append(pNew, s.key, strlen(s.key));
        pNew->slot[place].value = Append(pNew, s.value, strlen(s.value));
        ++pNew->nItem;
    }
    free(p);
    *pp = pNew;
    return 0;
}

// A key or value that lies inside the block would be freed by a rebuild: copy it out.
bool Stable(const QLIBSZHASH *p, const char **psz, Owned *pOwned) {
    auto *b = reinterpret_cast<const char *>(p);
    auto *e = reinterpret_cast<const char *>(&p->slot[p->nSlot]) + p->cbData;
    if (*psz < b || *psz >= e) return true;
    pOwned->reset(strdup(*psz));
    if (*pOwned == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, false);
    *psz = pOwned->get();
    return true;
}

}  // namespace

int QLIBCSzHashSetValue(QLIBSZHASH **ppHash, const char *szKey, const char *szValue) {
    if (ppHash == nullptr || *ppHash == nullptr || szKey == nullptr || szValue == nullptr)
        return -1;
    QLIBSZHASH *p = *ppHash;
    Owned key, value;
    if (!Stable(p, &szKey, &key) || !Stable(p, &szValue, &value)) return -1;
    size_t cbKey = strlen(szKey), cbValue = strlen(szValue);
    int place = Place(p, szKey);
    if (place >= 0 && p->slot[place].key != nullptr) {
        char *pOld = p->slot[place].value;
        if (cbValue <= strlen(pOld)) {
            memmove(pOld, szValue, cbValue + 1);
            return place;
        }
        if (MakeRoom(&p, static_cast<int64_t>(cbValue) + 1) < 0) return -1;
        if (p != *ppHash) place = Lookup(p, szKey);
        p->slot[place].value = Append(p, szValue, cbValue);
    } else {
        if (MakeRoom(&p, static_cast<int64_t>(cbKey) + 1 + static_cast<int64_t>(cbValue) + 1) < 0)
            return -1;
        if (p != *ppHash || place < 0) place = Place(p, szKey);
        if (place < 0) return -1;  // a table without free slots always grows first
        p->slot[place].key = Append(p, szKey, cbKey);
        p->slot[place].value = Append(p, szValue, cbValue);
        ++p->nItem;
    }
    *ppHash = p;
    return place;
}
