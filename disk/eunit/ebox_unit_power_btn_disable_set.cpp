/*
 * Forwards the setting to the first chip; a null handle is recorded and gives 0.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitPowerBtnDisableSet(EBOX_HANDLE *pHandle, int disable) {
    if (pHandle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::PowerBtnDisableSet, 0, disable);
}
