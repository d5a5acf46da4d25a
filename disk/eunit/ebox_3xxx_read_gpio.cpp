/*
 * Reads one register in two steps: the encoded number goes out as a request, then the answer is
 * read back into *pValue.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxReadGPIO(EBOX_HANDLE *pHandle, unsigned reg, unsigned *pValue) {
    using namespace drav::eunit;
    if (pHandle == nullptr || reg == 0 || pValue == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    unsigned request =
        pHandle->ops.RegEncode != nullptr ? pHandle->ops.RegEncode(pHandle, reg) : reg;
    if (!EBoxSysfsGPIOWrite(pHandle, request) || !EBoxSysfsGPIORead(pHandle, pValue))
        return QLIBC_FAIL_AS(QLIBC_E_CHILD, 0);
    return 1;
}
