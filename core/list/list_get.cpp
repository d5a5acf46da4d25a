/*
 * Returns a pointer into the list's own block, valid only while that block lives; a filler reads
 * as an empty string.
 */
#include "core/cxx/log.h"
#include "core/list/list_internal.h"

const char *QLIBCSzListGet(const QLIBSZLIST *pList, int index) {
    if (!QLIBC_CHECK_ARG(pList != nullptr, "((void *)0) != pList")) return nullptr;
    if (!QLIBC_CHECK_ARG(index >= 0 && index < pList->nItem, "0 <= index && index < pList->nItem"))
        return nullptr;
    return qlibc::szlist::Item(pList, index);
}
