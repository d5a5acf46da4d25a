/*
 * Derives the resource fork's start and length from the header in memory: Finder information at 50
 * with length 32 puts the fork at 82.
 */
#include "share/ea/eas_internal.h"

int DRAVEASRForkInfoGet(DRAV_EA_STREAM *pStream, uint32_t *pStart, uint32_t *pLength) {
    if (pStart == nullptr || pLength == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // This call also rejects a null pStream.
    int fi = DRAVEASGetFinderInfoIndex(pStream);
    if (fi < 0) return -1;
    // The fork begins where the Finder-info entry ends.
    const DRAV_EA_DESCRIPTOR &finderInfo = pStream->header.descriptors[fi];
    *pStart = finderInfo.offset + finderInfo.length;
    *pLength = pStream->header.descriptors[1 - fi].length;
    return 0;
}
