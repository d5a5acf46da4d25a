/*
 * Passes a value to the chip's WriteGPIO slot, between Wait and Signal when a lock is asked for.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxGPIOInfoSet(int reg, EBOX_HANDLE *pHandle, unsigned value, int lock) {
    // Both chip families carry the register in the value itself.
    (void)reg;
    if (pHandle == nullptr) return 0;
    if (lock && pHandle->ops.Wait != nullptr && !pHandle->ops.Wait(pHandle)) {
        QLIBC_LOG(LOG_ERR, "Wait fail");
        return 0;
    }
    int result = 1;
    if (pHandle->ops.WriteGPIO != nullptr && !pHandle->ops.WriteGPIO(pHandle, value)) {
        QLIBC_LOG(LOG_ERR, "Write GPIO fail");
        result = 0;
    }
    // A failed release is only logged: the result speaks of the write alone.
    if (lock && pHandle->ops.Signal != nullptr && !pHandle->ops.Signal(pHandle))
        QLIBC_LOG(LOG_ERR, "Signal fail");
    return result;
}
