/*
 * Doubles the block by re-packing it; on failure the result is null and the old list remains the
 * caller's.
 */
#include <cstdlib>

#include "core/cxx/log.h"
#include "core/list/list_internal.h"

QLIBSZLIST *QLIBCSzListExpand(QLIBSZLIST *pList) {
    if (!QLIBC_CHECK_ARG(pList != nullptr, "((void *)0) != pList")) return nullptr;
    QLIBSZLIST *pNew = qlibc::szlist::Repack(pList, int64_t{pList->cbSize} * 2);
    if (pNew == nullptr) return nullptr;
    free(pList);
    return pNew;
}
