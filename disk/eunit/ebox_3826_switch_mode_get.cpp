/*
 * Reads the switch mode from register 5, mask 0x20.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3826SwitchModeGet(EBOX_HANDLE *pHandle) {
    return drav::eunit::RegisterBitGet(pHandle, 5, 0x20, -2, QLIBC_E_CHILD);
}
