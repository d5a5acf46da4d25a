/*
 * Reports a unit as in error as soon as one of its chips is; chips without the slot are skipped.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitErrorProcessGet(EBOX_HANDLE *pHandle, int *pInError) {
    if (pHandle == nullptr || pInError == nullptr || pHandle->next == nullptr) return 0;
    for (EBOX_HANDLE *chip = pHandle->next; chip != nullptr; chip = chip->next) {
        if (chip->ops.ErrorProcessGet == nullptr) continue;
        int inError = 0;
        // *pInError is left as it was here.
        if (!chip->ops.ErrorProcessGet(chip, &inError)) return 0;
        if (inError) {
            *pInError = 1;
            return 1;
        }
    }
    *pInError = 0;
    return 1;
}
