/*
 * Passes the fan level on to the unit through ForwardFirst.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitFanControl(EBOX_HANDLE *pHandle, int level) {
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::FanControl, 0, level);
}
