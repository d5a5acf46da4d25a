#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "drav_vspace.h"
#include "storage/space/space_internal.h"
#include "storage/storage_internal.h"

namespace {

constexpr int kLvmVgLock = 0x2;  // action_lvm_vg
constexpr int kLockSeconds = 10;

// The callback with the stage and, when given, a list of the one item.
void MigrateNotify(SPACE_TASK_CALLBACK fn, int stage, const char *szItem) {
    if (fn == nullptr) return;
    qlibc::SzListPtr list;
    if (szItem != nullptr) {
        list.reset(QLIBCSzListAlloc(64));
        if (list == nullptr || QLIBCSzListPush(qlibc::InOut(list), szItem) < 0) return;
    }
    const SPACE_TASK_EVENT event = {stage, list.get(), nullptr};
    fn(&event);
}

// Whether the space serves a volume: itself, or a volume of its pool.
bool HoldsVolume(const SPACE_INFO &space) {
    if (space.type == DRAV_SPACE_TYPE_VOLUME) return true;
    if (space.type != DRAV_SPACE_TYPE_POOL || space.pVg == nullptr) return false;
    for (const LVM_LV_INFO *lv = space.pVg->lvList; lv != nullptr; lv = lv->next)
        if (lv->type == DRAV_SPACE_TYPE_VOLUME) return true;
    return false;
}

// The sectors before the data of a 1.x member, so that the array made again
// finds its data where it was; 0 for an old superblock, whose data starts at 0.
bool DataOffsetGet(const RAID_INFO &raid, const char *szMember, uint64_t *pSectors) {
    *pSectors = 0;
    if (raid.sbMajor < 1) return true;
    RAID_SUPERBLOCK sb = {};
    uint64_t sectors = 0;
    if (drav::storage::RaidSuperblockGetWithOffset(szMember, &sb, &sectors) != 1 || sectors == 0)
        return false;
    *pSectors = sectors;
    return true;
}

// The level of a running array switched through its sysfs attribute.
bool SwitchToRaid5(const RAID_INFO &raid) {
    char path[64];
    snprintf(path, sizeof(path), "/sys/block/md%d/md/level", raid.number);
    qlibc::Fd fd(open(path, O_WRONLY | O_CLOEXEC));
    static constexpr char kLevel[] = "raid5";
    int err = 0;
    if (!fd.Ok()) {
        err = errno;
    } else if (write(fd.Get(), kLevel, sizeof(kLevel) - 1) != sizeof(kLevel) - 1) {
        err = errno != 0 ? errno : EIO;
    }
    if (err == 0) return true;
    QLIBC_LOG(LOG_ERR, "Failed to change '%s' (RAID-1) to (RAID-5), errno=%d", raid.path, err);
    return false;
}

// Stop, create again as a two-disk RAID 1 over the same data, rebuild and
// switch to RAID 5: steps whose failure leaves the group to be activated.
bool Rebuild(const SPACE_MIGRATE_REQ &req, char (&oldUuid)[64]) {
    const RAID_INFO &raid = *req.pRaid;
    if (DRAVRaidUUIDGet(raid.path, oldUuid, sizeof(oldUuid)) != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to get original UUID of RAID: %s", raid.path);
        return false;
    }
    uint64_t offset = 0;
    if (!DataOffsetGet(raid, req.szFirstMember, &offset)) {
        QLIBC_LOG(LOG_ERR, "Failed to get data offset of RAID: %s", raid.path);
        return false;
    }
    if (DRAVRaidStop(raid.path) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to stop '%s'", raid.path);
        return false;
    }
    qlibc::SzListPtr members(QLIBCSzListAlloc(128));
    bool created = false;
    bool listed = members != nullptr;
    for (const char *dev : {req.szFirstMember, req.szNewPartition})
        listed = listed && QLIBCSzListPush(qlibc::InOut(members), dev) >= 0;
    if (!listed) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc list for RAID create");
    } else {
        const int version[] = {raid.sbMajor, raid.sbMinor};
        RAID_CREATE_SPEC create = {};
        create.path = raid.path;
        create.version = version;
        create.level = DRAV_RAID_LEVEL_1;
        create.raidDevices = 2;
        create.size = raid.componentSize;
        create.disks = members.get();
        create.resync = DRAVRaidDiskCount(raid.disks, DRAV_RAID_DISK_IN_SYNC) > 1 ? 0 : 1;
        created = drav::storage::RaidCreateKeepingData(&create, offset) == 0;
        if (!created)
            QLIBC_LOG(LOG_ERR, "Failed to create %s (RAID-1): designed: 2, spare: 0", raid.path);
    }
    if (!created) {
        (void)DRAVRaidAssembleByInfo(&raid);
        return false;
    }
    if (DRAVRaidRebuildWait(raid.path, DRAV_RAID_STATUS_NORMAL) != 0) {
        QLIBC_LOG(LOG_ERR, "RAID '%s' rebuilding err. Stop waiting", raid.path);
        return false;
    }
    return SwitchToRaid5(raid);
}

// The space block told of the array's new UUID and the new member's disk:
// -1 only when the list cannot be made.
int BlockRenew(const SPACE_MIGRATE_REQ &req, const char *szOldUuid, char (&newUuid)[64]) {
    const RAID_INFO &raid = *req.pRaid;
    if (DRAVRaidUUIDGet(raid.path, newUuid, sizeof(newUuid)) != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to get new UUID of RAID: %s", raid.path);
        return -1;
    }
    qlibc::SzListPtr disks(QLIBCSzListAlloc(64));
    char whole[64];
    if (disks == nullptr ||
        DRAVDiskPartitionNumRemove(req.szNewPartition, whole, sizeof(whole)) != 0 ||
        QLIBCSzListPush(qlibc::InOut(disks), whole) < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to allocate list");
        return -1;
    }
    const SPACE_BLOCK_UPDATE update = {req.pSpace, nullptr, szOldUuid, newUuid, disks.get()};
    if (DRAVSpaceBlockUpdate(&update) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to update drav-block of %s and %s", req.pSpace->szPath,
                  raid.path);
    return 0;
}

// The virtual spaces of a custom-RAID space without a group follow the
// array's new UUID; failures are only logged.
void LayersRenew(const SPACE_MIGRATE_REQ &req, const char *szNewUuid) {
    if (req.pSpace->layoutKind != DRAV_SPACE_LAYOUT_RAID || req.pSpace->pVg != nullptr) return;
    if (szNewUuid[0] == '\0') {
        QLIBC_LOG(LOG_ERR, "Failed to get New RAID UUID [%s]", req.pRaid->path);
        return;
    }
    VSPACE_CHANGE_REQ change = {};
    change.flags = DRAV_VSPACE_CHANGE_RAID_UUID;
    change.pSpace = req.pSpace;
    change.szNewRaidUUID = szNewUuid;
    if (DRAVVirtualSpaceChangeAll(&change) != 0)
        QLIBC_LOG(LOG_ERR, "failed to change UUID of all virtual spaces on %s", req.pSpace->szPath);
}

// Under the lock: the group deactivated around the array's new making.
int MigrateLocked(const SPACE_MIGRATE_REQ &req, char (&newUuid)[64], bool *pRenewed) {
    const SPACE_INFO &space = *req.pSpace;
    const char *vg = space.pVg != nullptr ? space.pVg->path : nullptr;
    if (vg != nullptr && DRAVLvmVgDeactivate(vg) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to deactivate %s", vg);
        return -1;
    }
    MigrateNotify(req.fnNotify, 5, req.pRaid->path);
    char oldUuid[64] = "";
    int result = 0;
    if (!Rebuild(req, oldUuid)) {
        QLIBC_LOG(LOG_ERR, "failed to migrate RAID %s", req.pRaid->path);
        result = -1;
    } else {
        *pRenewed = true;
        result = BlockRenew(req, oldUuid, newUuid);
    }
    if (vg != nullptr && DRAVLvmVgActivate(vg) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to activate %s", vg);
        result = -1;
    }
    return result;
}

}  // namespace

int DRAVSpaceMigrateRaid1To5(const SPACE_MIGRATE_REQ *pReq) {
    if (pReq == nullptr || pReq->pSpace == nullptr || pReq->pRaid == nullptr ||
        pReq->szFirstMember == nullptr || pReq->szNewPartition == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    const SPACE_MIGRATE_REQ &req = *pReq;
    const bool volume = HoldsVolume(*req.pSpace);
    if (volume) MigrateNotify(req.fnNotify, 8, nullptr);
    MigrateNotify(req.fnNotify, 10, req.pSpace->szReference);
    int result = -1;
    bool renewed = false;
    char newUuid[64] = "";
    const int lock = DRAVSpaceLock(kLvmVgLock, kLockSeconds);
    if (lock < 0) {
        QLIBC_LOG(LOG_ERR, "lock 'storage manager failed, draverr=" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
    } else {
        result = MigrateLocked(req, newUuid, &renewed);
        DRAVSpaceUnlock(lock);
    }
    if (renewed) LayersRenew(req, newUuid);
    MigrateNotify(req.fnNotify, 11, req.pSpace->szReference);
    if (volume) MigrateNotify(req.fnNotify, 9, nullptr);
    return result;
}
