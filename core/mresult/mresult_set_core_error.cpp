/*
 * Stores one item's error code; the index must lie below the nItems that QLIBCMResultInit set, as
 * the array does not grow here.
 */
#include "core/cxx/log.h"

int QLIBCMResultSetCoreError(QLIBMRESULT *pMResult, int idx, int code) {
    if (!QLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult")) return -1;
    if (!QLIBC_CHECK_ARG(idx < pMResult->nItems, "idx < pMResult->nItems")) return -1;
    if (!QLIBC_CHECK_ARG(idx >= 0, "0 <= idx")) return -1;
    pMResult->coreError[idx] = code;
    return 0;
}
