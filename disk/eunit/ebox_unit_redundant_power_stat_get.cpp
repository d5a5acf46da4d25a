#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitRedundantPowerStatGet(EBOX_HANDLE *pHandle, int *pFlags) {
    if (pHandle == nullptr || pFlags == nullptr) {
        QLIBC_LOG(LOG_ERR, "Wrong parameter");
        return -1;
    }
    if (pHandle->next == nullptr) return -1;
    // A first chip without redundant power supplies reports none.
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::RedundantPowerStatGet, 0, pFlags);
}
