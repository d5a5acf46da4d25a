/*
 * Manages the single block a list lives in, where items are offsets, so a move needs no pointer
 * fixed. Growing code calls Reserve, then Store, then Recount: Store checks no room and leaves
 * cbFree stale. Reserve may swap the block through Repack, so pointers taken before it must be
 * read again, and StableString protects a caller's text that lies inside the old block.
 */
#include <climits>
#include <cstdlib>

#include "core/cxx/log.h"
#include "core/list/list_internal.h"

namespace qlibc::szlist {

int Compare(int mode, const char *a, const char *b) {
    if (mode == QLIBC_SZLIST_SORT_CASE) return QLIBCUnicodeUTF8StrCaseCmp(a, b);
    int c = strcmp(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int Bisect(const QLIBSZLIST *p, const char *sz, int mode, bool *pfFound) {
    int lo = 0, hi = p->nItem - 1;
    *pfFound = false;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = Compare(mode, sz, Item(p, mid));
        if (c == -2) return lo;
        if (c == 0) {
            *pfFound = true;
            return mid;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // Searching "e" in b, d, f tries d, then f, and ends with lo = 2, the place before f.
    return lo;
}

uint32_t Store(QLIBSZLIST *p, const char *sz, size_t len) {
    uint32_t cb = static_cast<uint32_t>(len) + 1;
    // In an empty 512-byte block "ab" goes to 509 and its NUL is the shared byte 511. An empty
    // string would land on 511 itself and read as a filler, so it takes two bytes and goes to 510.
    if (len == 0 && p->offStrFloor == static_cast<uint32_t>(p->cbSize)) ++cb;
    p->offStrFloor -= cb;
    memcpy(At(p, p->offStrFloor), sz, len + 1);
    return p->offStrFloor;
}

QLIBSZLIST *Repack(const QLIBSZLIST *p, int64_t cbSize) {
    if (cbSize > INT_MAX) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    // Zeroed: a list block may be stored whole, free space included.
    auto *pNew = static_cast<QLIBSZLIST *>(calloc(1, static_cast<size_t>(cbSize)));
    if (pNew == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    pNew->cbSize = static_cast<int>(cbSize);
    pNew->nItem = p->nItem;
    pNew->sortMode = p->sortMode;
    pNew->offStrFloor = static_cast<uint32_t>(cbSize);
    pNew->offEmpty = static_cast<uint32_t>(cbSize) - 1;
    for (int i = 0; i < p->nItem; ++i) {
        if (IsFiller(p, i)) {
            // Fillers own no string; they only follow the shared byte to its new offset.
            pNew->offItem[i] = pNew->offEmpty;
            continue;
        }
        const char *sz = Item(p, i);
        pNew->offItem[i] = Store(pNew, sz, strlen(sz));
    }
    Recount(pNew);
    return pNew;
}

int Reserve(QLIBSZLIST **pp, int64_t cbFixed, int64_t cbStr, bool fFirstEmpty) {
    QLIBSZLIST *p = *pp;
    int64_t extra = fFirstEmpty && p->offStrFloor == static_cast<uint32_t>(p->cbSize) ? 1 : 0;
    if (p->cbFree >= cbFixed + cbStr + extra) return 0;
    // The size that repeated doubling would reach: growth re-packs, so the dead
    // space of removed strings does not count after the first step.
    int64_t live = 0;
    for (int i = 0; i < p->nItem; ++i) {
        if (IsFiller(p, i)) continue;
        int64_t len = static_cast<int64_t>(strlen(Item(p, i)));
        // Counts the same additional byte that Store spends when the first string packed is empty.
        live += len + 1 + (len == 0 && live == 0 ? 1 : 0);
    }
    extra = fFirstEmpty && live == 0 ? 1 : 0;
    int64_t want = kHeader + int64_t{kItem} * p->nItem + live + cbFixed + cbStr + extra;
    int64_t cbSize = p->cbSize > 0 ? p->cbSize : kMinSize;
    // At least one doubling happens: with 512 bytes and want = 1500 the size goes 1024, 2048. A
    // size beyond INT_MAX ends the loop and is refused by Repack.
    do cbSize *= 2;
    while (cbSize < want && cbSize <= INT_MAX);
    QLIBSZLIST *pNew = Repack(p, cbSize);
    if (pNew == nullptr) return -1;
    // Freed only once the copy exists, so a failure leaves the caller's list as it was.
    free(p);
    *pp = pNew;
    return 0;
}

int Append(QLIBSZLIST **pp, const char *sz) {
    size_t len = strlen(sz);
    if (Reserve(pp, kItem, static_cast<int64_t>(len) + 1, len == 0) < 0) return -1;
    QLIBSZLIST *p = *pp;
    p->offItem[p->nItem] = Store(p, sz, len);
    ++p->nItem;
    Recount(p);
    return p->nItem - 1;
}

StableString::StableString(const QLIBSZLIST *p, const char *sz) : sz_(sz) {
    if (!Inside(p, sz)) return;
    copy_ = strdup(sz);
    if (copy_ == nullptr) QLIBC_ERR(QLIBC_E_NOMEM);
    sz_ = copy_;
}

StableString::~StableString() {
    free(copy_);
}

}  // namespace qlibc::szlist
