/*
 * Tells support by whether the first chip has the IsPowerBtnDisabled slot, without calling it.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitIsSupportPowerBtnDisable(EBOX_HANDLE *pHandle) {
    if (pHandle == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (pHandle->next == nullptr) return -1;
    return pHandle->next->ops.IsPowerBtnDisabled != nullptr ? 1 : 0;
}
