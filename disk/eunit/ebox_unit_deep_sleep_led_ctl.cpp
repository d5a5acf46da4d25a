/*
 * Refuses a null handle, then passes the LED request on through ForwardFirst.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitDeepSleepLedCtl(EBOX_HANDLE *pHandle, int on) {
    if (pHandle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::DeepSleepLedCtl, 1, on);
}
