/*
 * Copies an engine record into the caller's growable buffer, unscrambling it on request, and
 * reports the record's own length rather than the buffer's.
 */
#include "core/bdb/bdb_internal.h"

#include <climits>
#include <cstring>

int QLIBCBdbDbtCopyout(const DBT *pDbt, void **ppData, int *pcbData, int fDecode) {
    if (!QLIBC_CHECK_ARG(pDbt != nullptr, "((void *)0) != pDbt") ||
        !QLIBC_CHECK_ARG(ppData != nullptr, "((void *)0) != ppData") ||
        !QLIBC_CHECK_ARG(pcbData != nullptr, "NULL != pcbData") ||
        !QLIBC_CHECK_ARG(pDbt->size <= INT_MAX, "pDbt->size <= INT_MAX"))
        return -1;
    // The INT_MAX check above keeps this cast from turning negative.
    int cb = static_cast<int>(pDbt->size);
    // At least one byte, so that an empty record still hands out a buffer.
    if (QLIBCCheckAndRealloc(ppData, pcbData, cb > 0 ? cb : 1) != 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCCheckAndRealloc failed. draverr=0x%04X", QLIBCErrGet());
        return -1;
    }
    if (fDecode) {
        int room = *pcbData;
        // Encoding again decodes, because the rotor gives the input back when applied twice.
        if (QLIBCBdbDbtEncode(pDbt, *ppData, &room) != 0) return -1;
    } else if (cb > 0) {
        memcpy(*ppData, pDbt->data, pDbt->size);
    }
    *pcbData = cb;
    return 0;
}
