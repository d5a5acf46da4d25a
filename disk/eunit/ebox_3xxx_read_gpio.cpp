#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxReadGPIO(EBOX_HANDLE *pHandle, unsigned reg, unsigned *pValue) {
    using namespace drav::eunit;
    if (pHandle == nullptr || reg == 0 || pValue == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return 0;
    }
    unsigned request =
        pHandle->ops.RegEncode != nullptr ? pHandle->ops.RegEncode(pHandle, reg) : reg;
    if (!EBoxSysfsGPIOWrite(pHandle, request) || !EBoxSysfsGPIORead(pHandle, pValue)) {
        QLIBC_ERR(QLIBC_E_CHILD);
        return 0;
    }
    return 1;
}
