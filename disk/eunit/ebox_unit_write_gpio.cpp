/*
 * Writes the value through the first chip; 0 without chip or slot.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitWriteGPIO(EBOX_HANDLE *pHandle, unsigned value) {
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::WriteGPIO, 0, value);
}
