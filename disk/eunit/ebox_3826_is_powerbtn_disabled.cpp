/*
 * Reads the power button's disabled state from register 5, mask 0x10.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3826IsPowerBtnDisabled(EBOX_HANDLE *pHandle) {
    return drav::eunit::RegisterBitGet(pHandle, 5, 0x10, 0, 0);
}
