/*
 * Allocates one zeroed member record, which is already a valid list of one because its next
 * pointer is null.
 */
#include <cstdlib>

#include "storage/raid/raid_internal.h"

RAID_DISK *DRAVRaidDiskListAlloc(void) {
    auto *pDisk = static_cast<RAID_DISK *>(calloc(1, sizeof(RAID_DISK)));
    if (pDisk == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc disk list, errno = %m");
        QLIBC_ERR(QLIBC_E_NOMEM);
    }
    return pDisk;
}
