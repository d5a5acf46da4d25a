/*
 * Asks for the unit's fan speed level through ForwardFirst.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitFanSpeedGet(EBOX_HANDLE *pHandle) {
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::FanSpeedGet, 1);
}
