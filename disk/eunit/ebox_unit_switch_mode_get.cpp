#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitSwitchModeGet(EBOX_HANDLE *pHandle) {
    if (pHandle == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::SwitchModeGet, -1);
}
