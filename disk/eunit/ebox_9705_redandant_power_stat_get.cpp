/*
 * Fills two power-supply flags from bits 6 and 7 of register 18, once the chip state and the power
 * state allow it.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705RedundantPowerStatGet(EBOX_HANDLE *pHandle, int *pFlags) {
    using namespace drav::eunit;
    if (pFlags == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    *pFlags = 0;
    int state = ChipState9705(pHandle);
    if (state < 0) return -1;
    // A positive chip state sets both flags and gives 2 without a register read.
    if (state > 0) {
        *pFlags = 3;
        return 2;
    }
    if (pHandle->ops.IsPowerOn == nullptr) {
        QLIBC_ERR(kErrNoSlot);
        return -1;
    }
    int on = pHandle->ops.IsPowerOn(pHandle, nullptr);
    if (on <= 0) return on;
    unsigned value = 0;
    if (!RegReadLocked(pHandle, 18, &value)) return -1;
    return PowerFlagsSet(pFlags, value & 0x40, value & 0x80);
}
