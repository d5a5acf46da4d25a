#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitPowerBtnDisableSet(EBOX_HANDLE *pHandle, int disable) {
    if (pHandle == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return 0;
    }
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::PowerBtnDisableSet, 0, disable);
}
