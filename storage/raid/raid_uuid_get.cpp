/*
 * Finds an array's UUID in the superblock of its first listed member. It returns 1 with the buffer
 * filled, or 0 with the buffer untouched if there is no such array.
 */
#include <cstdio>

#include "core/cxx/fixed.h"
#include "storage/raid/raid_internal.h"

int DRAVRaidUUIDGet(const char *szPath, char *szBuf, int cbBuf) {
    if (szPath == nullptr || szBuf == nullptr || cbBuf <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    RAID_INFO *raw = nullptr;
    int rc = DRAVRaidInfoGet(szPath, &raw);
    drav::RaidInfoPtr info(raw);
    if (rc < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get RAID info [%s], ret = %d", szPath, rc);
        return -1;
    }
    if (rc == 0) return 0;
    if (info->disks == nullptr) return QLIBC_FAIL(drav::storage::kErrNoDisks);
    RAID_SUPERBLOCK sb = {};
    rc = DRAVRaidSuperblockGet(info->disks->path, &sb);
    // Empty mdadm output, a result of 0, is an error here, since a member is expected to carry a
    // superblock.
    if (rc <= 0) {
        QLIBC_LOG(LOG_ERR, "Disk [%s] in RAID [%s] has no RAID superblock, ret=%d",
                  info->disks->path, szPath, rc);
        return -1;
    }
    (void)qlibc::CopyCut(szBuf, cbBuf, sb.uuid);
    return 1;
}
