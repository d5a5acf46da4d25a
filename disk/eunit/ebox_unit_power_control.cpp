/*
 * Forwards the power switch to the first chip; 0 without chip or slot.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitPowerControl(EBOX_HANDLE *pHandle, int on) {
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::PowerControl, 0, on);
}
