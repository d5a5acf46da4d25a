#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxWriteGPIO(EBOX_HANDLE *pHandle, unsigned value) {
    if (pHandle == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return 0;
    }
    const EBOX_SLOTS &o = pHandle->ops;
    unsigned word = (o.WritePreHook != nullptr ? o.WritePreHook(pHandle, value) : value) |
                    (o.RegEncode != nullptr ? o.RegEncode(pHandle, 0) : 0);
    if (!drav::eunit::EBoxSysfsGPIOWrite(pHandle, word)) {
        QLIBC_ERR(QLIBC_E_CHILD);
        return 0;
    }
    return 1;
}
