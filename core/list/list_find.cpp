/*
 * Finds a string byte for byte: a byte-sorted list is bisected, an unsorted one scanned, a
 * caselessly sorted one refused.
 */
#include "core/cxx/log.h"
#include "core/list/list_internal.h"

int QLIBCSzListFind(const QLIBSZLIST *pList, const char *sz) {
    using namespace qlibc::szlist;
    if (!QLIBC_CHECK_ARG(pList != nullptr, "((void *)0) != pList")) return -1;
    if (!QLIBC_CHECK_ARG(sz != nullptr, "((void *)0) != szStr")) return -1;
    if (!QLIBC_CHECK_ARG(pList->sortMode != QLIBC_SZLIST_SORT_CASE, "0x10 != pList->sortMode"))
        return -1;
    if (pList->sortMode == QLIBC_SZLIST_SORT_BYTE) {
        bool fFound = false;
        int i = Bisect(pList, sz, QLIBC_SZLIST_SORT_BYTE, &fFound);
        return fFound ? i : -1;
    }
    // Fillers read as empty strings too, so they are skipped: searching "" matches only an empty
    // string that was stored.
    for (int i = 0; i < pList->nItem; ++i)
        if (!IsFiller(pList, i) && strcmp(Item(pList, i), sz) == 0) return i;
    return -1;
}
