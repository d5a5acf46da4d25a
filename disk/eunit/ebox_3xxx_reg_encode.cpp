/*
 * Shifts the register number up to bit 7: 4 becomes 0x200.
 */
#include "disk/eunit/eunit_internal.h"

unsigned DRAVEBox3xxxRegEncode(EBOX_HANDLE *pHandle, unsigned reg) {
    (void)pHandle;
    return reg << 7;
}
