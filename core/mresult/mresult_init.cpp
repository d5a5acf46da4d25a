/*
 * Gives a result its items, all at one start value. Callers must go on with the returned pointer:
 * growing may move the block, and a failed allocation frees it.
 */
#include <climits>

#include "core/cxx/log.h"
#include "core/mresult/mresult_internal.h"

QLIBMRESULT *QLIBCMResultInit(QLIBMRESULT *pMResult, int nItems, int initValue) {
    if (!QLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult")) return nullptr;
    if (!QLIBC_CHECK_ARG(nItems >= 0, "0 <= nItems")) return nullptr;
    int64_t cbNeed = qlibc::mresult::kHeaderNeed + 4 * int64_t{nItems};
    // Leaves room for the up to 8 bytes that QLIBCMResultExpand adds.
    if (cbNeed > INT_MAX - 8) {
        QLIBCMResultFree(pMResult);
        return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    }
    // Sixteen items need 80 bytes and fit a first block; 17 need 84 and grow it to 88.
    if (pMResult->cbAlloc < cbNeed) {
        pMResult = QLIBCMResultExpand(pMResult, static_cast<int>(cbNeed));
        if (pMResult == nullptr) return nullptr;
    }
    pMResult->nItems = nItems;
    pMResult->pluginError = 0;
    for (int i = 0; i < nItems; ++i) pMResult->coreError[i] = initValue;
    return pMResult;
}
