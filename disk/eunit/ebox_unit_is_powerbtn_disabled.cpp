/*
 * Lets the first chip answer; a null handle is recorded and gives 0.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitIsPowerBtnDisabled(EBOX_HANDLE *pHandle) {
    if (pHandle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::IsPowerBtnDisabled, 0);
}
