/*
 * Gives the array of item errors, or null when there are no items.
 */
#include "core/cxx/log.h"

int *QLIBCMResultCoreErrorsGet(QLIBMRESULT *pMResult) {
    if (!QLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult")) return nullptr;
    return pMResult->nItems > 0 ? pMResult->coreError : nullptr;
}
