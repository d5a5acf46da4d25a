/*
 * Points a DBT at the caller's bytes without copying them, so they must outlive each engine call
 * that uses the DBT.
 */
#include "core/bdb/bdb_internal.h"

int QLIBCBdbDbtSet(DBT *pDbt, const void *pData, int cbData) {
    if (!QLIBC_CHECK_ARG(pDbt != nullptr, "((void *)0) != pDbt") ||
        !QLIBC_CHECK_ARG(pData != nullptr, "((void *)0) != pData") ||
        !QLIBC_CHECK_ARG(cbData >= 0, "0 <= cbData"))
        return -1;
    pDbt->data = const_cast<void *>(pData);
    pDbt->size = static_cast<size_t>(cbData);
    return 0;
}
