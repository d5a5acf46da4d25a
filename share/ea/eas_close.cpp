/*
 * Unlocks the stream if it is locked, then frees names, table and handle even when unlocking
 * failed; the descriptor stays open.
 */
#include <cstdlib>

#include "share/ea/eas_internal.h"

int DRAVEASClose(DRAV_EA_STREAM *pStream) {
    if (pStream == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    int ret = 0;
    if (pStream->lockMode != DRAV_EAS_LOCK_NONE && DRAVEASLockSet(pStream, DRAV_EAS_LOCK_NONE) != 0)
        ret = -1;
    if (pStream->pEntries != nullptr)
        for (int i = 0; i < pStream->cSlots; ++i) free(pStream->pEntries[i].szName);
    free(pStream->pEntries);
    free(pStream);
    return ret;
}
