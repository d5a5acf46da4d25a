/*
 * Forwards the mode query to the first chip; -1 without chip or slot.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitSwitchModeGet(EBOX_HANDLE *pHandle) {
    if (pHandle == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::SwitchModeGet, -1);
}
