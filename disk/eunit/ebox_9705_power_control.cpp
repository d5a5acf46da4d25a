#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705PowerControl(EBOX_HANDLE *pHandle, int on) {
    using namespace drav::eunit;
    int state = ChipState9705(pHandle);
    if (state < 0) return 0;
    if (state > 0) return 1;
    if (pHandle->ops.IsPowerOn == nullptr) return QLIBC_FAIL_AS(kErrNoSlot, 0);
    int current = pHandle->ops.IsPowerOn(pHandle, nullptr);
    if (current == -1) return QLIBC_FAIL_AS(QLIBC_E_CHILD, 0);
    // The button toggles: pressing it for a unit already there would undo the request.
    if (current == (on ? 1 : 0)) return 0;
    if (pHandle->ops.RegEncode == nullptr) return QLIBC_FAIL_AS(kErrNoSlot, 0);
    unsigned addr = pHandle->ops.RegEncode(pHandle, 20);
    if (addr == 255) return QLIBC_FAIL_AS(QLIBC_E_CHILD, 0);
    if (pHandle->ops.Wait != nullptr && !pHandle->ops.Wait(pHandle))
        return QLIBC_FAIL_AS(QLIBC_E_CHILD, 0);
    int result = 0;
    // A press of the power button (bit 4 alone), held, then released.
    if (!WordWrite(pHandle, addr | 0x10)) {
        QLIBC_ERR(QLIBC_E_CHILD);
    } else {
        if (on) {
            qlibc::PauseMs(5);
        } else {
            SleepSeconds(7);
        }
        if (!WordWrite(pHandle, addr)) {
            QLIBC_ERR(QLIBC_E_CHILD);
        } else {
            result = 1;
        }
    }
    if (pHandle->ops.Signal != nullptr && !pHandle->ops.Signal(pHandle)) QLIBC_ERR(QLIBC_E_CHILD);
    return result;
}
