/*
 * Reports two power-supply flags from bits 5 and 6 of register 4, or both flags and 2 when the
 * chip state is positive.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxRedundantPowerStatGet(EBOX_HANDLE *pHandle, int *pFlags) {
    using namespace drav::eunit;
    if (pHandle == nullptr || pFlags == nullptr) return -1;
    *pFlags = 0;
    int state = ChipErrorState(pHandle);
    if (state < 0) return -1;
    if (state > 0) {
        *pFlags = 3;
        return 2;
    }
    unsigned value = 0;
    if (!RegReadLocked(pHandle, 4, &value)) return -1;
    if (pHandle->ops.IsPowerOn == nullptr) {
        QLIBC_LOG(LOG_ERR, "IsPowerOn is not implemented");
        return -1;
    }
    // Only -1 ends the call; an answer of 0 still goes on to the flags.
    if (pHandle->ops.IsPowerOn(pHandle, &value) == -1) return -1;
    return PowerFlagsSet(pFlags, value & 0x20, value & 0x40);
}
