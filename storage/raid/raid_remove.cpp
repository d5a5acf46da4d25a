/*
 * Stops an array and then has its superblocks cleaned.
 */
#include "storage/raid/raid_internal.h"

int DRAVRaidRemove(const RAID_INFO *pInfo) {
    if (pInfo == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    char uuid[64] = "";
    // Read before the stop, because the lookup needs the array's info; without a UUID the cleaning
    // is skipped.
    bool haveUuid = DRAVRaidUUIDGet(pInfo->path, uuid, sizeof(uuid)) == 1;
    if (DRAVRaidStop(pInfo->path) != 0) return -1;
    if (haveUuid) {
        QLIBC_LOG(LOG_INFO, "[Info] clean RAID superblock of %s", pInfo->path);
        (void)DRAVRaidCleanSuperblock(pInfo, uuid);
    }
    return 0;
}
