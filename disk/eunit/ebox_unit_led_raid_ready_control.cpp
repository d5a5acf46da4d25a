/*
 * Forwards the mode to the first chip; 0 without chip or slot.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitLedRaidReadyControl(EBOX_HANDLE *pHandle, int mode) {
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::LedRaidReadyControl, 0, mode);
}
