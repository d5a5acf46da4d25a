/*
 * Derives the status of an array by setting the number of raid devices the kernel reports against
 * the disks that are in sync and the redundancy of the level.
 */
#include "storage/raid/raid_internal.h"

int DRAVRaidDecideStatus(const mdu_array_info_t *pArrayInfo, const RAID_DISK *pDisks,
                         int *pStatus) {
    if (!QLIBC_CHECK_ARG(pArrayInfo != nullptr, "((void *)0) != pArrayInfo") ||
        !QLIBC_CHECK_ARG(pStatus != nullptr, "((void *)0) != pStatus"))
        return -1;
    int members = 0, inSync = 0, inError = 0;
    for (const RAID_DISK *p = pDisks; p != nullptr; p = p->next) {
        ++members;
        if (p->state == DRAV_RAID_DISK_IN_SYNC) ++inSync;
        if (p->state == DRAV_RAID_DISK_ERROR) ++inError;
    }
    int level = drav::raid::LevelBitFromKernel(pArrayInfo->level);
    if (level == 0) {
        QLIBC_LOG(LOG_ERR, "unknown raid level: %d", pArrayInfo->level);
        return -1;
    }
    int redundancy = DRAVRaidParityDiskCount(level, pArrayInfo->raid_disks);
    if (redundancy < 0) return -1;
    int missing = pArrayInfo->raid_disks - inSync;
    // Tested first: an empty chain or a single disk in error means crashed, whatever the counts
    // say. After that, with 4 raid devices and a redundancy of 1, 4 disks in sync are normal, 3
    // degraded and 2 crashed.
    if (members == 0 || inError > 0) {
        *pStatus = DRAV_RAID_STATUS_CRASHED;
    } else if (missing <= 0) {
        *pStatus = DRAV_RAID_STATUS_NORMAL;
    } else if (missing > redundancy) {
        *pStatus = DRAV_RAID_STATUS_CRASHED;
    } else {
        *pStatus = DRAV_RAID_STATUS_DEGRADED;
    }
    return 0;
}
