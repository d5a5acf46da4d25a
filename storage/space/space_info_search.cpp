/*
 * Finds the first record that passes a filter and returns 1, or 0 for none; the record found stays
 * in the list.
 */
#include "storage/space/space_internal.h"

int DRAVSpaceInfoSearch(SPACE_INFO *pList, const SPACE_FILTER *pFilter, SPACE_INFO **ppFound) {
    if (ppFound != nullptr) *ppFound = nullptr;
    if (pFilter == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    for (SPACE_INFO *p = pList; p != nullptr; p = p->pNext) {
        if (!DRAVSpaceFilterMatch(pFilter, p)) continue;
        if (ppFound != nullptr) *ppFound = p;
        return 1;
    }
    return 0;
}
