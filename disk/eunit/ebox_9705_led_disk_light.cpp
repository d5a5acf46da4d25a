/*
 * Drives bit 6 of register 17 the inverted way: on clears it, off sets it.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705LedDiskLight(EBOX_HANDLE *pHandle, int on) {
    using namespace drav::eunit;
    return Control9705(pHandle, {17, 0, QLIBC_E_CHILD}, Proceed, Proceed,
                       Replace9705(pHandle, 0x40, on ? 0u : 0x40u));
}
