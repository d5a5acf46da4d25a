/*
 * Reads through the first chip; without its slot, pValue stays unwritten.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitReadGPIO(EBOX_HANDLE *pHandle, unsigned reg, unsigned *pValue) {
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::ReadGPIO, 0, reg, pValue);
}
