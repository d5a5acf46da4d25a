/*
 * Frees an array record together with its member list; null does nothing.
 */
#include <cstdlib>

#include "storage/raid/raid_internal.h"

void DRAVRaidInfoFree(RAID_INFO *pInfo) {
    if (pInfo == nullptr) return;
    DRAVRaidDiskListFree(pInfo->disks);
    free(pInfo);
}
