#include <string>

#include "core/qlibc.h"
#include "drav_raid.h"
#include "storage/space/space_internal.h"

namespace {

struct SystemArray {
    RAID_INFO *info;  // read once: its active count is kept up to date here
    const char *path, *role;
};

// A member of the system array on the disk leaves it, unless it is the last
// active one, whose array would be lost. The record's active count follows each
// removal, so that preparing two members of one array never takes both.
bool LeaveSystemArray(const SystemArray &a, const char *szDisk) {
    RAID_DISK *member = nullptr;
    if (DRAVRaidDiskListSearch(a.info->disks, szDisk, &member) != 1 || member == nullptr)
        return true;
    if (a.info->activeDisks <= 1) {
        QLIBC_LOG(LOG_ERR, "Not enough %s device. Can't remove [%s] from %s", a.role, szDisk,
                  a.path + 5);
        return false;
    }
    if (DRAVRaidRemoveDisk(a.path, member->path, 1) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to remove [%s] from %s device. " QLIBC_ERR_STATE_FMT, szDisk,
                  a.role, QLIBC_ERR_STATE_ARGS);
        return false;
    }
    if ((member->state & DRAV_RAID_DISK_IN_SYNC) != 0) --a.info->activeDisks;
    return true;
}

// One disk out of the system arrays and the swap list, left with one cache
// partition over the whole disk: its path, or empty.
std::string PrepareDisk(const RAID_SYSTEM &sys, const char *szDisk) {
    const SystemArray arrays[] = {{sys.root, "/dev/md0", "root"}, {sys.swap, "/dev/md1", "swap"}};
    for (const SystemArray &a : arrays)
        if (!LeaveSystemArray(a, szDisk)) return "";
    if (QLIBCINFODefaultIsYes("support_config_swap") == 1 &&
        DRAVDiskAssignToSwap(szDisk, DISK_SWAP_REMOVE) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to remove [%s] from swap list. " QLIBC_ERR_STATE_FMT, szDisk,
                  QLIBC_ERR_STATE_ARGS);
        return "";
    }
    (void)DRAVPartitionClean(szDisk, PARTITION_CLEAN_ALL);
    QLIBC_LOG(LOG_ERR, "[INFO] Clean all partitions of [%s]", szDisk);
    const PARTITION_SPEC layout = {1, 0xFD, 256, 0};
    char name[128] = "";
    if (DRAVPartitionExec(PARTITION_EXEC_CREATE, szDisk, &layout) != 0 ||
        DRAVDiskDevicePartitionNameGet(szDisk, 1, name, sizeof(name)) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to create ssd cache on disk [%s]. " QLIBC_ERR_STATE_FMT, szDisk,
                  QLIBC_ERR_STATE_ARGS);
        return "";
    }
    return std::string("/dev/") + name;
}

}  // namespace

int DRAVSpaceSSDCacheDiskInit(const QLIBSZLIST *pDisks, QLIBSZLIST **ppParts) {
    if (pDisks == nullptr || ppParts == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    RAID_SYSTEM sys = {};
    if (DRAVRaidSystemGet(&sys) != 0) {
        QLIBC_LOG(LOG_DEBUG, "Can not render volume status since System RAID can NOT be open.");
        return -1;
    }
    qlibc::Owner<RAID_SYSTEM, DRAVRaidSystemFree> sysOwner(&sys);
    qlibc::SzListPtr parts(QLIBCSzListAlloc(1024));
    if (parts == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    for (int i = 0; i < pDisks->nItem; ++i) {
        const char *disk = QLIBCSzListGet(pDisks, i);
        const std::string part = PrepareDisk(sys, disk);
        if (part.empty()) return -1;
        if (QLIBCSzListPush(qlibc::InOut(parts), part.c_str()) < 0) return -1;
        QLIBC_LOG(LOG_ERR, "[INFO] Create [%s]", part.c_str());
    }
    *ppParts = parts.release();
    return 0;
}
