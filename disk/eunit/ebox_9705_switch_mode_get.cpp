/*
 * Answers from bit 0 of register 19, through RegisterBitGet.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705SwitchModeGet(EBOX_HANDLE *pHandle) {
    return drav::eunit::RegisterBitGet(pHandle, 19, 0x1, -2, 0, QLIBC_E_CHILD);
}
