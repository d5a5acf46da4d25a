/*
 * Passes the switch to each chip that has the slot, ending with 0 at the first failure.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitLedDiskLight(EBOX_HANDLE *pHandle, int on) {
    if (pHandle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    for (EBOX_HANDLE *chip = pHandle->next; chip != nullptr; chip = chip->next)
        if (chip->ops.LedDiskLight != nullptr && !chip->ops.LedDiskLight(chip, on)) return 0;
    return 1;
}
