/*
 * Derives the fan state from register 4: 4 or 6 by bit 0x8, and 1 when the unit is off or
 * unreadable.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxFanSpeedGet(EBOX_HANDLE *pHandle) {
    using namespace drav::eunit;
    if (pHandle == nullptr) return 1;
    int state = ChipErrorState(pHandle);
    if (state != 0) return state > 0 ? 6 : 1;
    unsigned value = 0;
    if (!RegReadLocked(pHandle, 4, &value)) return 1;
    if (pHandle->ops.IsPowerOn == nullptr) {
        QLIBC_LOG(LOG_ERR, "IsPowerOn is not implemented");
        return 1;
    }
    // Passing the value on lets the power test and the fan bits use the same reading.
    if (pHandle->ops.IsPowerOn(pHandle, &value) != 1 || (value & 0x1) != 0) return 1;
    return (value & 0x8) != 0 ? 4 : 6;
}
