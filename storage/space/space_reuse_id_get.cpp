/*
 * Gives the caller one unused reuse id in a buffer it supplies: the search fills a string list,
 * and the first entry is copied whole or the call fails.
 */
#include "storage/space/space_internal.h"

int DRAVSpaceReuseIdGet(char *szBuf, int cbBuf) {
    if (szBuf == nullptr || cbBuf <= 0) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    qlibc::SzListPtr ids(QLIBCSzListAlloc(128));
    if (ids == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate list, errno=%X", QLIBCErrGet());
        return -1;
    }
    if (DRAVSpacePathUnusedGet(DRAV_SPACE_UNUSED_REUSE_ID, 1, qlibc::InOut(ids)) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to find RAID path");
        return -1;
    }
    // The search may succeed with an empty list, so the count is checked before entry 0 is read.
    if (ids->nItem < 1) {
        QLIBC_LOG(LOG_ERR, "failed to get unused ID from list");
        return -1;
    }
    // A cut id would be another space's.
    if (!qlibc::CopyWhole(szBuf, static_cast<size_t>(cbBuf), QLIBCSzListGet(ids.get(), 0)))
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    return 0;
}
