/*
 * Decides whether a disk belongs to an array by comparing the UUID in its RAID superblock with the
 * array's own. Failures also give 0, and pInfo->uuid is filled in on the way.
 */
#include <cstring>

#include "core/cxx/fixed.h"

#include "storage/raid/raid_internal.h"

int DRAVRaidIsDiskBelongTo(RAID_INFO *pInfo, int partition, const char *szDisk) {
    if (pInfo == nullptr || szDisk == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return 0;
    }
    // Without a given partition the first member's number is used: if that is "/dev/sda3",
    // partition 3 of szDisk is checked. If the number is still not positive, szDisk itself is
    // read.
    if (partition <= 0 && pInfo->disks != nullptr) {
        DISK_ID id = {};
        if (DRAVDiskPathParse(pInfo->disks->path, &id) != 0) {
            QLIBC_LOG(LOG_ERR, "Bad disk path [%s]", pInfo->disks->path);
            return 0;
        }
        partition = id.partNum;
    }
    if (DRAVRaidUUIDGet(pInfo->path, pInfo->uuid, sizeof(pInfo->uuid)) != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to get RAID uuid [%s]", pInfo->path);
        return 0;
    }
    char device[32];
    if (partition > 0) {
        if (DRAVDiskDevicePartitionPathGet(szDisk, partition, device, sizeof(device)) != 0)
            return 0;
    } else if (!qlibc::CopyWhole(device, sizeof(device), szDisk)) {
        return 0;
    }
    RAID_SUPERBLOCK sb = {};
    return DRAVRaidSuperblockGet(device, &sb) == 1 && strcmp(sb.uuid, pInfo->uuid) == 0 ? 1 : 0;
}
