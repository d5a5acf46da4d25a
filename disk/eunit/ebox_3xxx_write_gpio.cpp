/*
 * Sends one value as a GPIO request, first passed through the optional WritePreHook, then ORed
 * with the encoding of register 0.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxWriteGPIO(EBOX_HANDLE *pHandle, unsigned value) {
    if (pHandle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    const EBOX_SLOTS &o = pHandle->ops;
    unsigned word = (o.WritePreHook != nullptr ? o.WritePreHook(pHandle, value) : value) |
                    (o.RegEncode != nullptr ? o.RegEncode(pHandle, 0) : 0);
    if (!drav::eunit::EBoxSysfsGPIOWrite(pHandle, word)) return QLIBC_FAIL_AS(QLIBC_E_CHILD, 0);
    return 1;
}
