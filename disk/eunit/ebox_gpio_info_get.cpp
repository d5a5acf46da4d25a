/*
 * Reads a register through the chip's ReadGPIO slot, between Wait and Signal when a lock is asked
 * for.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxGPIOInfoGet(int reg, EBOX_HANDLE *pHandle, unsigned *pValue, int lock) {
    if (pHandle == nullptr || pValue == nullptr || reg == 0) return 0;
    if (lock && pHandle->ops.Wait != nullptr && !pHandle->ops.Wait(pHandle)) {
        QLIBC_LOG(LOG_ERR, "Wait fail");
        return 0;
    }
    int result = 1;
    // Without a ReadGPIO slot the call still returns 1 and leaves *pValue as it was.
    if (pHandle->ops.ReadGPIO != nullptr &&
        !pHandle->ops.ReadGPIO(pHandle, static_cast<unsigned>(reg), pValue)) {
        QLIBC_LOG(LOG_ERR, "Read GPIO fail");
        result = 0;
    }
    // Released after a failed read too: the other programs wait on it.
    if (lock && pHandle->ops.Signal != nullptr && !pHandle->ops.Signal(pHandle))
        QLIBC_LOG(LOG_ERR, "Signal fail");
    return result;
}
