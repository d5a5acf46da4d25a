/*
 * Sets bit 7 of register 17 for on, clears it for off.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705DeepSleepLedCtl(EBOX_HANDLE *pHandle, int on) {
    using namespace drav::eunit;
    return Control9705(pHandle, {17, 0, QLIBC_E_CHILD}, Proceed, Proceed,
                       Replace9705(pHandle, 0x80, on ? 0x80u : 0u));
}
