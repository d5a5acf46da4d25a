/*
 * Asks for the unit's fan count through ForwardFirst.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitFanCountGet(EBOX_HANDLE *pHandle) {
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::FanCountGet, -1);
}
