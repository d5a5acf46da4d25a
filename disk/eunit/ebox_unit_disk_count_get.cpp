/*
 * Adds up the disks of the chips in a unit, which start behind the unit's own handle.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitDiskCountGet(EBOX_HANDLE *pHandle) {
    if (pHandle == nullptr || pHandle->next == nullptr) return -1;
    int sum = 0;
    for (EBOX_HANDLE *chip = pHandle->next; chip != nullptr; chip = chip->next) {
        if (chip->ops.MaxDiskGet == nullptr) continue;
        int n = chip->ops.MaxDiskGet(chip);
        // One failure voids the sum, as a partial count would look like a real one.
        if (n < 0) {
            QLIBC_LOG(LOG_ERR, "failed to get disk number of host %u",
                      static_cast<unsigned>(chip->host));
            return -1;
        }
        sum += n;
    }
    return sum;
}
