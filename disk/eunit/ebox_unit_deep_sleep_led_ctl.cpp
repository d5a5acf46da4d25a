#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitDeepSleepLedCtl(EBOX_HANDLE *pHandle, int on) {
    if (pHandle == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return 0;
    }
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::DeepSleepLedCtl, 1, on);
}
