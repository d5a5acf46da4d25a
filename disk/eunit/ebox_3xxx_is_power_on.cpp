/*
 * Tells whether the unit is on from bit 0x2, which is clear when it is; -1 means failure.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxIsPowerOn(EBOX_HANDLE *pHandle, unsigned *pReg) {
    using namespace drav::eunit;
    if (pHandle == nullptr) return -1;
    int state = ChipErrorState(pHandle);
    if (state != 0) return state > 0 ? 1 : -1;
    unsigned value = 0;
    // A value the caller already has saves the register read.
    if (pReg != nullptr) {
        value = *pReg;
    } else if (!RegReadLocked(pHandle, 4, &value)) {
        return -1;
    }
    return (value & 0x2) == 0 ? 1 : 0;
}
