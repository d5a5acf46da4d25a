#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705IsPowerOn(EBOX_HANDLE *pHandle, unsigned *pReg) {
    // This chip reads its own state: a value the caller read is not needed.
    (void)pReg;
    return drav::eunit::RegisterBitGet(pHandle, 18, 0x20, 1, 0, QLIBC_E_CHILD);
}
