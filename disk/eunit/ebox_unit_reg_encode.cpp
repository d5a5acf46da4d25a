/*
 * Encodes through the first chip; without its slot reg comes back unchanged.
 */
#include "disk/eunit/eunit_internal.h"

unsigned DRAVEBoxUnitRegEncode(EBOX_HANDLE *pHandle, unsigned reg) {
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::RegEncode, reg, reg);
}
