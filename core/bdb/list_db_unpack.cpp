#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"

namespace {

constexpr int64_t kHeader = 24;
constexpr int64_t kItem = 4;

// The stored form has no check field: a value is taken only when every field
// agrees with its length, so that no offset can point outside the new block.
bool IsSound(const QLIBSZLIST *p, int64_t cbValue) {
    if (cbValue < kHeader || p->cbSize != cbValue || p->nItem < 0) return false;
    int64_t table = kHeader + kItem * p->nItem;
    if (table > cbValue) return false;
    if (p->sortMode != QLIBC_SZLIST_UNSORTED && p->sortMode != QLIBC_SZLIST_SORT_BYTE &&
        p->sortMode != QLIBC_SZLIST_SORT_CASE)
        return false;
    if (p->offEmpty != cbValue - 1 || reinterpret_cast<const char *>(p)[cbValue - 1] != '\0')
        return false;
    if (p->offStrFloor < table || p->offStrFloor > cbValue) return false;
    if (p->cbFree != p->offStrFloor - table) return false;
    // Every string ends at the latest at the last byte, which is 0; a filler item
    // points at that byte.
    for (int i = 0; i < p->nItem; i++) {
        uint32_t off = p->offItem[i];
        if (off != p->offEmpty && (off < p->offStrFloor || off >= cbValue)) return false;
    }
    return true;
}

}  // namespace

QLIBSZLIST *QLIBCListDBUnpack(const void *pValue, int cbValue) {
    if (!QLIBC_CHECK_ARG(pValue != nullptr, "((void *)0) != pValue") ||
        !QLIBC_CHECK_ARG(cbValue > 0, "0 < cbValue"))
        return nullptr;
    auto *p = static_cast<QLIBSZLIST *>(malloc(static_cast<size_t>(cbValue)));
    if (p == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    memset(p, 0, static_cast<size_t>(cbValue));
    memcpy(p, pValue, static_cast<size_t>(cbValue));
    if (!IsSound(p, cbValue)) {
        QLIBC_LOG(LOG_ERR, "packed list of %d bytes is damaged, refused", cbValue);
        QLIBC_ERR(QLIBC_E_BADTEXT);
        free(p);
        return nullptr;
    }
    return p;
}
