/*
 * Disables or enables the power button, returning 1 on success and 0 on failure. The present state
 * is read first, and nothing is written if it already fits.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3826PowerBtnDisableSet(EBOX_HANDLE *pHandle, int disable) {
    using namespace drav::eunit;
    if (pHandle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    int state = ChipErrorState(pHandle);
    if (state != 0) return state > 0 ? 1 : 0;
    if (pHandle->ops.IsPowerBtnDisabled == nullptr) return QLIBC_FAIL_AS(kErrNoSlot, 0);
    int current = pHandle->ops.IsPowerBtnDisabled(pHandle);
    if (current == -1) return 0;
    if (current == (disable ? 1 : 0)) return 1;
    if (pHandle->ops.Wait != nullptr && !pHandle->ops.Wait(pHandle))
        return QLIBC_FAIL_AS(QLIBC_E_CHILD, 0);
    int result = Rebuild3xxxAndWrite(pHandle, 0x8000, disable ? 0x8000 : 0) ? 1 : 0;
    // Signal is called even after a failed write, and its own failure does not change the result.
    if (pHandle->ops.Signal != nullptr && !pHandle->ops.Signal(pHandle)) QLIBC_ERR(QLIBC_E_CHILD);
    return result;
}
