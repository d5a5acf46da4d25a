/*
 * Creates an empty list as one zeroed block, with the item table growing up from the header and
 * the strings growing down from the end.
 */
#include <cstdlib>

#include "core/cxx/log.h"
#include "core/list/list_internal.h"

QLIBSZLIST *QLIBCSzListAlloc(int cbSize) {
    using namespace qlibc::szlist;
    if (cbSize < kMinSize) cbSize = kMinSize;
    // Zeroed: a list block may be stored whole, free space included.
    auto *p = static_cast<QLIBSZLIST *>(calloc(1, static_cast<size_t>(cbSize)));
    if (p == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    p->cbSize = cbSize;
    p->sortMode = QLIBC_SZLIST_UNSORTED;
    p->offStrFloor = static_cast<uint32_t>(cbSize);
    // The last byte stays zero and serves as the shared empty string; an offset equal to offEmpty
    // marks a filler.
    p->offEmpty = static_cast<uint32_t>(cbSize) - 1;
    Recount(p);
    return p;
}
