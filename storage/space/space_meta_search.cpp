/*
 * Finds the first record in a list that meets every criterion given and returns 1, or 0 for none.
 * The record found still belongs to the list.
 */
#include <cstring>

#include "storage/space/space_internal.h"

namespace {

bool Equal(const char *szWanted, const char *sz) {
    return szWanted == nullptr || strcmp(szWanted, sz) == 0;
}

}  // namespace

int DRAVSpaceMetaSearch(const SPACE_META_FILTER *pFilter, SPACE_META *pList, SPACE_META **ppFound) {
    // Cleared first, so the caller sees null on each path that returns 0.
    if (ppFound != nullptr) *ppFound = nullptr;
    if (pFilter == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    for (SPACE_META *m = pList; m != nullptr; m = m->pNext) {
        if (!Equal(pFilter->szPath, m->szPath) || !Equal(pFilter->szDesc, m->szDesc) ||
            !Equal(pFilter->szReuseSpaceId, m->szReuseSpaceId))
            continue;
        if (ppFound != nullptr) *ppFound = m;
        return 1;
    }
    return 0;
}
