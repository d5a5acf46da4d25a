/*
 * Carries out RAID changes on md arrays and LVM in two ways: adding partitions to an array that
 * exists, or creating a further array and joining it to the space's volume group. Both also
 * refresh the block that describes the space, and a failure there is logged without failing the
 * call. The steps run in a fixed order and stop at the first other failure with the earlier ones
 * kept, except that a new array found inactive is sent for removal.
 */
#include "storage/space/space_internal.h"

namespace {

using drav::space::ListCount;

// The whole disks of the partitions, each once.
bool WholeDisksOf(const QLIBSZLIST &parts, qlibc::SzListPtr *pOut) {
    for (int i = 0; i < parts.nItem; ++i) {
        char whole[64];
        if (DRAVDiskPartitionNumRemove(QLIBCSzListGet(&parts, i), whole, sizeof(whole)) != 0)
            return false;
        // Two partitions of one disk yield the same whole disk, so /dev/sda5 and /dev/sda6 add
        // /dev/sda once.
        if (QLIBCSzListFind(pOut->get(), whole) < 0 &&
            QLIBCSzListPush(qlibc::InOut(*pOut), whole) < 0)
            return false;
    }
    return true;
}

// The new array in the space block of the space's disks and of its own; a
// failure is only logged, the array already serves the group.
void BlockJoin(SPACE_INFO *pSpace, const char *szMdPath, const QLIBSZLIST &parts) {
    drav::SpaceBlockPtr block(DRAVSpaceBlockAlloc());
    qlibc::SzListPtr none(QLIBCSzListAlloc(64));
    qlibc::SzListPtr disks(QLIBCSzListAlloc(128));
    if (block == nullptr || none == nullptr || disks == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc space block");
        return;
    }
    SPACE_BLOCK_INIT init = {};
    init.kind = DRAV_BLOCK_INIT_SPACE;
    init.pSpace = pSpace;
    init.szRaidPath = szMdPath;
    // The init gets an empty list here; the new disks receive the finished block further down,
    // through DRAVSpaceDiskBlockSet.
    init.pDiskList = none.get();
    if (DRAVSpaceBlockInit(&init, block.get()) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc space block");
        return;
    }
    // A failure here does not return, so the new disks are still attempted below.
    if (DRAVSpaceBlockSet(pSpace, block.get()) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to set drav block on space [%s]", pSpace->szPath);
    if (!WholeDisksOf(parts, &disks)) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc list for RAID migrate");
        return;
    }
    if (DRAVSpaceDiskBlockSet(disks.get(), block.get()) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to set drav block");
}

// An array that is not active right after its creation is taken away again.
void RemoveInactive(const char *szMdPath, int state) {
    // Logged first, while QLIBCErrGet can still give the error of the check and not that of a
    // later call.
    QLIBC_LOG(LOG_ERR,
              "Chech RAID [%s] state result is [%d], not active right after creation, stop it. "
              "(0x%X)",
              szMdPath, state, QLIBCErrGet());
    RAID_INFO *raw = nullptr;
    const int rc = DRAVRaidInfoGet(szMdPath, &raw);
    drav::RaidInfoPtr info(raw);
    // Exactly one array is expected for the path, so 0 is as much a failure as a negative result.
    if (rc != 1) {
        QLIBC_LOG(LOG_ERR, "Get RAID [%s] info result is [%d], fail to get RAID info. (0x%X)",
                  szMdPath, rc, QLIBCErrGet());
        return;
    }
    if (DRAVRaidRemove(info.get()) != 0)
        QLIBC_LOG(LOG_ERR, "Fail to remove RAID [%s]. (0x%X)", szMdPath, QLIBCErrGet());
}

}  // namespace

int DRAVSpaceRaidAddDisk(const SPACE_TASK_REQ *pReq, const SPACE_RAID_ACTION *pAction,
                         const QLIBSZLIST *pPartitions) {
    if (pReq == nullptr || pReq->pSpace == nullptr || pAction == nullptr ||
        pPartitions == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    qlibc::SzListPtr disks(QLIBCSzListAlloc(256));
    if (disks == nullptr) {
        QLIBC_LOG(LOG_ERR, "Fail to allocate list");
        return -1;
    }
    auto gather = [&](const QLIBSZLIST *pFrom) {
        for (int i = 0; i < ListCount(pFrom); ++i)
            if (QLIBCSzListPush(qlibc::InOut(disks), QLIBCSzListGet(pFrom, i)) < 0) return false;
        return true;
    };
    bool ok = true;
    // Groups, when given, replace pDisks as the source. The disks are gathered before the array is
    // touched, so a failed allocation leaves it unchanged.
    if (pReq->pGroups != nullptr) {
        for (const SPACE_DISK_GROUP *g = pReq->pGroups; g != nullptr && ok; g = g->pNext)
            ok = gather(g->pDisks);
    } else {
        ok = gather(pReq->pDisks);
    }
    if (!ok) {
        QLIBC_LOG(LOG_ERR, "Fail to allocate list");
        return -1;
    }
    for (int i = 0; i < pPartitions->nItem; ++i) {
        const char *part = QLIBCSzListGet(pPartitions, i);
        if (DRAVRaidAdd(pAction->szMdPath, part) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to add %s into %s", part, pAction->szMdPath);
            return -1;
        }
    }
    const SPACE_BLOCK_UPDATE update = {pReq->pSpace, nullptr, nullptr, nullptr, disks.get()};
    if (DRAVSpaceBlockUpdate(&update) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to update drav-block of %s", pReq->pSpace->szPath);
    return 0;
}

int DRAVSpaceExpandByCreateRaid(SPACE_INFO *pSpace, const char *szMdPath, int level,
                                const QLIBSZLIST *pPartitions) {
    if (pSpace == nullptr || pSpace->pRaidList == nullptr || pSpace->pRaidList->info == nullptr ||
        pSpace->pVg == nullptr || szMdPath == nullptr || pPartitions == nullptr ||
        pPartitions->nItem < 1) {
        QLIBC_LOG(LOG_ERR, "bad parameters type");
        return -1;
    }
    const RAID_INFO &first = *pSpace->pRaidList->info;
    // The new array takes the superblock version of the space's first one, for example 1 and 2 for
    // version 1.2. The spec only points at these two numbers, so they must live until
    // DRAVRaidCreate returns.
    const int version[] = {first.sbMajor, first.sbMinor};
    RAID_CREATE_SPEC create = {};
    create.path = szMdPath;
    create.version = version;
    create.level = level;
    create.raidDevices = pPartitions->nItem;
    create.disks = const_cast<QLIBSZLIST *>(pPartitions);
    create.resync = 1;
    if (DRAVRaidCreate(&create) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to create RAID on '%s'. Device count=%d", szMdPath,
                  pPartitions->nItem);
        return -1;
    }
    const int active = DRAVRaidCheckActive(szMdPath);
    // The array must be running before LVM can use it; zero and negative results both end here.
    if (active <= 0) {
        RemoveInactive(szMdPath, active);
        return -1;
    }
    if (DRAVLvmPvCreate(szMdPath) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to create pv on %s ", szMdPath);
        return -1;
    }
    // The array joins the group before a logical volume grows, since a volume can only take
    // extents that its group has.
    if (DRAVLvmVgExpand(pSpace->pVg->path, szMdPath) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to add %s into %s ", szMdPath, pSpace->pVg->path);
        return -1;
    }
    BlockJoin(pSpace, szMdPath, *pPartitions);
    // In a pool the new extents stay free in the group; in other spaces the volume "lv" is grown.
    if (pSpace->type != DRAV_SPACE_TYPE_POOL && DRAVLvmLvExpand(pSpace->pVg->path, "lv", 0) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to expand %s", pSpace->pVg->path);
        return -1;
    }
    return 0;
}
