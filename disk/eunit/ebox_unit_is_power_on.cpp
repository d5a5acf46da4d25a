/*
 * Forwards the power query to the first chip; -1 without chip or slot.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitIsPowerOn(EBOX_HANDLE *pHandle, unsigned *pReg) {
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::IsPowerOn, -1, pReg);
}
