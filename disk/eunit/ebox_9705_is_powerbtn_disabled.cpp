/*
 * Reads bit 5 of register 20, which DRAVEBox9705PowerBtnDisableSet writes.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705IsPowerBtnDisabled(EBOX_HANDLE *pHandle) {
    return drav::eunit::RegisterBitGet(pHandle, 20, 0x20, 0, 0, QLIBC_E_CHILD);
}
