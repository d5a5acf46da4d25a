/*
 * Tells whether a disk is part of an md array by reading the RAID superblock of its partitions 3
 * and 5, in that order. The first one that names a "/dev/mdN" path gives 1 and, if wanted, the
 * number N; a partition that yields nothing usable is passed over.
 */
#include <cstdio>

#include "storage/raid/raid_internal.h"

int DRAVRaidDiskIsUsedByRaid(const char *szDisk, int *pMd) {
    if (szDisk == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    for (int part : {3, 5}) {
        char path[128];
        if (DRAVDiskDevicePartitionPathGet(szDisk, part, path, sizeof(path)) != 0) continue;
        RAID_SUPERBLOCK sb = {};
        if (DRAVRaidSuperblockGet(path, &sb) != 1) continue;
        int md = -1;
        if (sscanf(sb.mdPath, "/dev/md%d", &md) != 1) {
            QLIBC_LOG(LOG_ERR, "Failed to sscanf [%s], errno=%m", sb.mdPath);
            continue;
        }
        if (pMd != nullptr) *pMd = md;
        return 1;
    }
    return 0;
}
