/*
 * Resizes a result's block and records the new size. A refused argument leaves the block intact,
 * while a failed allocation frees it.
 */
#include <climits>
#include <cstdlib>

#include "core/cxx/log.h"
#include "core/mresult/mresult_internal.h"

QLIBMRESULT *QLIBCMResultExpand(QLIBMRESULT *pMResult, int cbSize) {
    if (!QLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult")) return nullptr;
    // Rounds down to a multiple of 8 and adds 8: both 96 and 100 give 104.
    int64_t cbNew = (int64_t{cbSize} & ~int64_t{7}) + 8;
    // A smaller block would cut off items that the record still counts.
    if (!QLIBC_CHECK_ARG(cbNew >= qlibc::mresult::kHeaderNeed + 4 * int64_t{pMResult->nItems},
                         "16 + 4 * pMResult->nItems <= cbSize"))
        return nullptr;
    void *p = cbNew > INT_MAX ? nullptr : realloc(pMResult, static_cast<size_t>(cbNew));
    if (p == nullptr) {
        // The caller's pointer is dead after this; QLIBCMResultInit relies on it and frees nothing
        // itself.
        free(pMResult);
        return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    }
    pMResult = static_cast<QLIBMRESULT *>(p);
    pMResult->cbAlloc = static_cast<int>(cbNew);
    return pMResult;
}
