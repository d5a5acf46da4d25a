#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitIsSupportPowerBtnDisable(EBOX_HANDLE *pHandle) {
    if (pHandle == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    if (pHandle->next == nullptr) return -1;
    return pHandle->next->ops.IsPowerBtnDisabled != nullptr ? 1 : 0;
}
