/*
 * Finds which of two descriptors holds the Finder information; callers take the other as the fork.
 */
#include "share/ea/eas_internal.h"

int DRAVEASGetFinderInfoIndex(DRAV_EA_STREAM *pStream) {
    if (pStream == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    for (int i = 0; i < 2; ++i)
        if (pStream->header.descriptors[i].id == drav::eas::kFinderInfoId) return i;
    return QLIBC_FAIL(QLIBC_E_READ);
}
