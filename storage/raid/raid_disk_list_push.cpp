#include "storage/raid/raid_internal.h"

void DRAVRaidDiskListPush(RAID_DISK **ppList, RAID_DISK *pDisk) {
    if (ppList == nullptr || pDisk == nullptr) {
        // The code its callers have always seen for this case.
        QLIBC_ERR(QLIBC_E_NOMEM);
        return;
    }
    pDisk->next = *ppList;
    *ppList = pDisk;
}
