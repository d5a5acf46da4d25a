#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitLedDiskStatusControl(EBOX_HANDLE *pHandle, int mode, unsigned index) {
    if (pHandle == nullptr) return 0;
    // The unit's disk index runs through its chips in chain order.
    for (EBOX_HANDLE *chip = pHandle->next; chip != nullptr; chip = chip->next) {
        unsigned n = static_cast<unsigned>(drav::eunit::EBoxModelDiskCountGet(chip));
        if (index < n && chip->ops.LedDiskStatusControl != nullptr)
            return chip->ops.LedDiskStatusControl(chip, mode, index);
        index -= n;
    }
    return 0;
}
