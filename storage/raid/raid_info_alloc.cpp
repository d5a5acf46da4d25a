/*
 * Allocates a zeroed array record without members; DRAVRaidInfoFree releases it, and null means no
 * memory.
 */
#include <cstdlib>

#include "storage/raid/raid_internal.h"

RAID_INFO *DRAVRaidInfoAlloc(void) {
    auto *pInfo = static_cast<RAID_INFO *>(calloc(1, sizeof(RAID_INFO)));
    if (pInfo == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc node name, errno=%m");
        QLIBC_ERR(QLIBC_E_NOMEM);
    }
    return pInfo;
}
