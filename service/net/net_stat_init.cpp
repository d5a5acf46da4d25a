/*
 * Allocates and frees arrays of statistics records; calloc zeroes a new array and each record is
 * then marked valid. DRAVNetStatFree accepts null, as free does.
 */
#include <cstdlib>

#include "core/cxx/log.h"
#include "drav_service.h"

DRAV_NET_STAT *DRAVNetStatAlloc(int n) {
    if (!QLIBC_CHECK_ARG(0 != n, "0 != nItem")) return nullptr;
    if (n < 0) return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    auto *pStat =
        static_cast<DRAV_NET_STAT *>(calloc(static_cast<size_t>(n), sizeof(DRAV_NET_STAT)));
    if (pStat == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    for (int i = 0; i < n; ++i) pStat[i].valid = 1;
    return pStat;
}

void DRAVNetStatFree(DRAV_NET_STAT *pStat) {
    free(pStat);
}
