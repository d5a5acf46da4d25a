/*
 * Puts the system partitions on disks and joins them to the system arrays md0 and md1. The join
 * reads the arrays once, tries to widen them, then takes the disks in list order, through JoinRaid
 * where RAID is supported and through CreateNoRaid otherwise. Both come to the same partition
 * creation, which first cleans the disk, so each checks beforehand which disks must keep their
 * partitions. The first disk that fails ends the join with -1, and disks handled before it stay
 * changed.
 */
#include "drav_raid.h"
#include "drav_storage.h"
#include "storage/space/space_internal.h"

namespace {

// The system arrays read once for all disks of a join, freed on every way out.
struct SystemArrays {
    // Both start as null because the destructor also runs when the arrays were never read, as on a
    // system without RAID support.
    RAID_SYSTEM pair = {nullptr, nullptr};
    ~SystemArrays() { DRAVRaidSystemFree(&pair); }
};

// md0 and md1 grown to a slot for every bay; a failure only costs the slots.
void GrowToMaxDisks(const RAID_SYSTEM &pair) {
    const int maxDisks = QLIBCINFOMaxDisksGet();
    for (const RAID_INFO *info : {pair.root, pair.swap}) {
        // Arrays only grow. The call takes the difference, so with 12 bays an array of 4 slots
        // asks for 8 more and one of 12 is left alone.
        if (info == nullptr || info->raidDisks >= maxDisks) continue;
        if (DRAVRaidDevCountChange(info->path, maxDisks - info->raidDisks) != 0)
            QLIBC_LOG(LOG_ERR,
                      "Failed to change RAID [%s] device count to %d, err=" QLIBC_ERR_STATE_FMT,
                      info->path, maxDisks, QLIBC_ERR_STATE_ARGS);
    }
}

// The callers pair partition 1 with md0 and partition 2 with md1.
bool AddPartition(const char *szDisk, int partNo, const char *szArray) {
    char part[128];
    if (DRAVDiskDevicePartitionPathGet(szDisk, partNo, part, sizeof(part)) != 0 ||
        DRAVRaidAdd(szArray, part) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to add %s into %s", szDisk, szArray);
        return false;
    }
    return true;
}

// A disk the system arrays hold already keeps its partitions: an internal
// one that is partly joined gets only the members it lacks.
bool RejoinPartly(const char *szDisk, const DISK_ID &id, const RAID_SYSTEM &pair, int state) {
    // Only state 2 on an internal disk leads to a repair; any other member disk counts as joined
    // and nothing is changed.
    if (id.cnr != DISK_CNR_INTERNAL || state != 2) return true;
    int root = DRAV_RAID_DISK_NOT_MEMBER, swap = DRAV_RAID_DISK_NOT_MEMBER;
    if (DRAVRaidSystemDiskStatusDetailGet(&pair, szDisk, &root, &swap) < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to get system raid status of [%s]", szDisk);
        return false;
    }
    if (root == DRAV_RAID_DISK_NOT_MEMBER && !AddPartition(szDisk, 1, "/dev/md0")) return false;
    // A disk that is not assigned to swap may stay out of md1 and still count as joined.
    if (swap == DRAV_RAID_DISK_NOT_MEMBER && DRAVDiskIsAssignedToSwap(szDisk) >= 1 &&
        !AddPartition(szDisk, 2, "/dev/md1"))
        return false;
    return true;
}

bool JoinRaid(const char *szDisk, const DISK_ID &id, const RAID_SYSTEM &pair) {
    int state = DRAV_RAID_DISK_NOT_MEMBER;
    const int member = DRAVRaidSystemDiskStatusGet(&pair, szDisk, &state);
    if (member < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to get system raid status of [%s]", szDisk);
        return false;
    }
    // This has to come before the partition creation below, which would wipe the partitions of a
    // disk the arrays are using.
    if (member == 1) return RejoinPartly(szDisk, id, pair, state);
    // The container is known before the disk is touched: a disk that cannot
    // join is refused with its partitions intact.
    if (id.cnr != DISK_CNR_INTERNAL && id.cnr != DISK_CNR_EUNIT) {
        QLIBC_LOG(LOG_ERR, "Bad disk type: '%s', errno=0x%X", szDisk, QLIBCErrGet());
        return false;
    }
    if (DRAVSpaceDiskSysPartitionCreate(szDisk) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to create system partition of disk path '%s', errno=0x%X",
                  szDisk, QLIBCErrGet());
        return false;
    }
    QLIBC_LOG(LOG_INFO, "[Info] Create system partition of disk path '%s', diskID.cnr=%d", szDisk,
              id.cnr);
    // Expansion unit disks get the system partitions too, but only internal disks become members
    // of the arrays.
    if (id.cnr == DISK_CNR_INTERNAL && DRAVRaidSystemAdd(szDisk) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to add system partition of %s, errno=0x%X", szDisk,
                  QLIBCErrGet());
        return false;
    }
    return true;
}

// Without system arrays every disk but the one the system runs from gets
// the system partitions.
bool CreateNoRaid(const char *szDisk) {
    char sysDev[128], sysDisk[128];
    if (DRAVDiskSysDevicePathGet(sysDev, sizeof(sysDev)) != 0 ||
        DRAVDiskPartitionNumRemove(sysDev, sysDisk, sizeof(sysDisk)) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get system device path");
        return false;
    }
    // The system device is a partition, so its number is removed before the comparison with a
    // whole disk. Going on with this disk would clean the partitions the system runs from.
    if (strcmp(sysDisk, szDisk) == 0) return true;
    if (DRAVSpaceDiskSysPartitionCreate(szDisk) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to create system partition of disk path '%s', errno=0x%X",
                  szDisk, QLIBCErrGet());
        return false;
    }
    return true;
}

}  // namespace

int DRAVSpaceDiskSysPartitionCreate(const char *szDisk) {
    if (szDisk == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Cleaning comes first and is not undone: when the creation after it fails, the old partitions
    // are already gone.
    if (DRAVPartitionClean(szDisk, PARTITION_CLEAN_ALL) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to clean all partition of %s, errno=0x%X", szDisk,
                  QLIBCErrGet());
        return -1;
    }
    if (DRAVPartitionCreate(szDisk, PARTITION_CREATE_SYSTEM, nullptr) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to create system partition of %s, errno=0x%X", szDisk,
                  QLIBCErrGet());
        return -1;
    }
    return 0;
}

int DRAVSpaceDiskSysPartitionJoin(const QLIBSZLIST *pDisks) {
    if (pDisks == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const bool raid = QLIBCINFOSupportRaid() != 0;
    // Declared outside the RAID branch so that the arrays last through the whole loop and are
    // released at each return.
    SystemArrays arrays;
    if (raid) {
        if (DRAVRaidSystemGet(&arrays.pair) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get system RAID info for %s, errno=0x%X",
                      pDisks->nItem > 0 ? QLIBCSzListGet(pDisks, 0) : "", QLIBCErrGet());
            return -1;
        }
        GrowToMaxDisks(arrays.pair);
    }
    for (int i = 0; i < pDisks->nItem; ++i) {
        const char *disk = QLIBCSzListGet(pDisks, i);
        DISK_ID id = {};
        // The path is parsed first because JoinRaid decides by the container in the id. A failed
        // join ends here as well, after logging its own cause.
        if (DRAVDiskPathParse(disk, &id) != 0 ||
            !(raid ? JoinRaid(disk, id, arrays.pair) : CreateNoRaid(disk))) {
            QLIBC_LOG(LOG_ERR, "Failed to parse disk path %s, errno=0x%X", disk, QLIBCErrGet());
            return -1;
        }
    }
    return 0;
}
