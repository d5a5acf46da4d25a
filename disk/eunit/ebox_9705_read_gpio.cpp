#include "disk/eunit/eunit_internal.h"

// The address is latched with bit 9 set, the read strobed by clearing it, and
// the request left idle again.
int DRAVEBox9705ReadGPIO(EBOX_HANDLE *pHandle, unsigned reg, unsigned *pValue) {
    using namespace drav::eunit;
    if (pHandle == nullptr || pValue == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    unsigned addr = pHandle->ops.RegEncode != nullptr ? pHandle->ops.RegEncode(pHandle, reg) : reg;
    unsigned w = addr | 0x300;
    if (addr == 255 || !EBoxSysfsGPIOWrite(pHandle, w) ||
        !EBoxSysfsGPIOWrite(pHandle, w & ~0x200u) || !EBoxSysfsGPIORead(pHandle, pValue) ||
        !EBoxSysfsGPIOWrite(pHandle, w)) {
        return QLIBC_FAIL_AS(QLIBC_E_CHILD, 0);
    }
    return 1;
}
