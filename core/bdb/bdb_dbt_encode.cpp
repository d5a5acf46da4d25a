#include "core/bdb/bdb_internal.h"

#include <cstring>

int QLIBCBdbDbtEncode(const DBT *pDbt, void *pData, int *pcbData) {
    if (!QLIBC_CHECK_ARG(pDbt != nullptr, "((void *)0) != pDbt") ||
        !QLIBC_CHECK_ARG(pData != nullptr, "((void *)0) != ppData") ||
        !QLIBC_CHECK_ARG(pcbData != nullptr, "NULL != pcbData"))
        return -1;
    if (*pcbData < 0 || static_cast<size_t>(*pcbData) < pDbt->size) {
        QLIBC_LOG(LOG_ERR, "iLen is not enough!!");
        return -1;
    }
    // Counters start at 0 for every value, so a value keeps its length. The room
    // past the value is zeroed after, so that the value may be scrambled in place.
    if (pDbt->size > 0 && !qlibc::bdb::Scramble(pDbt->data, pData, pDbt->size)) return -1;
    memset(static_cast<char *>(pData) + pDbt->size, 0, static_cast<size_t>(*pcbData) - pDbt->size);
    *pcbData = static_cast<int>(pDbt->size);
    return 0;
}
