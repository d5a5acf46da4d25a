/*
 * Maps a RAID level and a disk count to the number of disks' worth of space spent on redundancy,
 * or -1 after logging for an unlisted level.
 */
#include "storage/raid/raid_internal.h"

int DRAVRaidParityDiskCount(int level, int raidDisks) {
    switch (level) {
        case DRAV_RAID_LEVEL_0:
        case DRAV_RAID_LEVEL_LINEAR:
            return 0;
        case DRAV_RAID_LEVEL_1:
            return raidDisks - 1;
        case DRAV_RAID_LEVEL_5:
            return 1;
        case DRAV_RAID_LEVEL_6:
            return 2;
        case DRAV_RAID_LEVEL_10:
            return raidDisks / 2;
        default:
            QLIBC_LOG(LOG_ERR, "bad parameters: unknown raid level='%d'", level);
            return -1;
    }
}
