#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitIsPowerBtnDisabled(EBOX_HANDLE *pHandle) {
    if (pHandle == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return 0;
    }
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::IsPowerBtnDisabled, 0);
}
