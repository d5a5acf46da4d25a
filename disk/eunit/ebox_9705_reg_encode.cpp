/*
 * Places registers 16 to 30 from bit 10 up, 18 becoming 0x800; 255 marks others.
 */
#include "disk/eunit/eunit_internal.h"

unsigned DRAVEBox9705RegEncode(EBOX_HANDLE *pHandle, unsigned reg) {
    (void)pHandle;
    return reg >= 16 && reg <= 30 ? (reg - 16) << 10 : 255;
}
