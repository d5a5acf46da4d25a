/*
 * Passes the mode to each chip that has the slot; the last such chip's result is returned.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitLedDiskStatusAllControl(EBOX_HANDLE *pHandle, int mode) {
    int result = 0;
    for (EBOX_HANDLE *chip = pHandle != nullptr ? pHandle->next : nullptr; chip != nullptr;
         chip = chip->next)
        if (chip->ops.LedDiskStatusAllControl != nullptr)
            result = chip->ops.LedDiskStatusAllControl(chip, mode);
    return result;
}
