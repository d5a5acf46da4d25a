/*
 * Forwards the fan check to the first chip; -1 without chip or slot.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitWhichFanErr(EBOX_HANDLE *pHandle, unsigned *pReg) {
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::WhichFanErr, -1, pReg);
}
