/*
 * Asks the chip state, then the power state, and only then takes two power-supply flags from bits
 * 6 and 7 of register 18.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705RedundantPowerStatGet(EBOX_HANDLE *pHandle, int *pFlags) {
    using namespace drav::eunit;
    if (pFlags == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    *pFlags = 0;
    int state = ChipState9705(pHandle);
    if (state < 0) return -1;
    if (state > 0) {
        *pFlags = 3;
        return 2;
    }
    if (pHandle->ops.IsPowerOn == nullptr) return QLIBC_FAIL(kErrNoSlot);
    int on = pHandle->ops.IsPowerOn(pHandle, nullptr);
    // Off (0) and failure (-1) go straight to the caller, with *pFlags still 0.
    if (on <= 0) return on;
    unsigned value = 0;
    if (!RegReadLocked(pHandle, 18, &value)) return -1;
    return PowerFlagsSet(pFlags, value & 0x40, value & 0x80);
}
