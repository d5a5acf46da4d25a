#include "disk/eunit/eunit_internal.h"

// The data is strobed in by clearing bit 8 between two idle requests.
int DRAVEBox9705WriteGPIO(EBOX_HANDLE *pHandle, unsigned value) {
    using namespace drav::eunit;
    if (pHandle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    unsigned w = value | 0x300;
    if (!EBoxSysfsGPIOWrite(pHandle, w) || !EBoxSysfsGPIOWrite(pHandle, w & ~0x100u) ||
        !EBoxSysfsGPIOWrite(pHandle, w | 0x300)) {
        return QLIBC_FAIL_AS(QLIBC_E_CHILD, 0);
    }
    return 1;
}
