/*
 * Turns the two low bits of register 20 back into a fan level, so 2 reads as 4.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705FanSpeedGet(EBOX_HANDLE *pHandle) {
    using namespace drav::eunit;
    int state = ChipState9705(pHandle);
    if (state < 0) return 1;
    if (state > 0) return 6;
    if (pHandle->ops.IsPowerOn == nullptr || pHandle->ops.WhichFanErr == nullptr)
        return QLIBC_FAIL_AS(kErrNoSlot, 1);
    if (pHandle->ops.IsPowerOn(pHandle, nullptr) != 1) return 1;
    // Like a failed read or a unit that is not on, a fan error is answered with level 1.
    if (pHandle->ops.WhichFanErr(pHandle, nullptr) != 0) return 1;
    unsigned value = 0;
    if (!RegReadLocked(pHandle, 20, &value)) return 1;
    static const int kLevels[] = {6, 5, 4, 1};
    return kLevels[value & 0x3];
}
