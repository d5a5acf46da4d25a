/*
 * Syncs the descriptor's file to disk; the in-memory header is not written here.
 */
#include <unistd.h>

#include "share/ea/eas_internal.h"

int DRAVEASFlush(DRAV_EA_STREAM *pStream) {
    if (!drav::eas::Usable(pStream)) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (fsync(pStream->fd) != 0) return QLIBC_FAIL(DRAV_E_EAS_FLUSH);
    return 0;
}
