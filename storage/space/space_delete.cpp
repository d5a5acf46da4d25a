/*
 * Deletes a space from the top down: the virtual layers, then the replication resource where it
 * applies, then either its logical volume in a pool or its own volume group, arrays and block. The
 * choice between the last two rests on whether szPath equals szDevPath, which also decides where
 * the cache record is kept. Steps that hold the devices abort the deletion when they fail, while
 * leftovers such as scrubbing files or the map dump are only logged. The entry points by path look
 * the space up and pass it to SpaceDeleteByInfo.
 */
#include <cstring>
#include <string>

#include "core/qlibc.h"
#include "drav_disk_dd.h"
#include "drav_ha.h"
#include "drav_lvm.h"
#include "drav_raid.h"
#include "drav_vspace.h"
#include "storage/space/space_internal.h"

namespace {

// Every layer of the space goes before what lies under it.
int LayersDelete(SPACE_INFO *pSpace, const char *szName) {
    if (DRAVVirtualSpaceDeleteAll(pSpace, nullptr, 0) == 0) return 0;
    QLIBC_LOG(LOG_ERR, "failed to delete virtual space on %s. " QLIBC_ERR_STATE_FMT, szName,
              QLIBC_ERR_STATE_ARGS);
    return -1;
}

// A pool carries its layers on its volumes, so each logical volume is looked up as a space and
// stripped before the group can go. A pool without a volume group is refused.
int PoolVolumesLayersDelete(SPACE_INFO *pSpace) {
    if (pSpace->pVg == nullptr) {
        QLIBC_LOG(LOG_ERR, "space %s has no VG", pSpace->szPath);
        return -1;
    }
    // A volume's record is found by its identity path, the logical volume's:
    // no space has that as its reference.
    for (LVM_LV_INFO *lv = pSpace->pVg->lvList; lv != nullptr; lv = lv->next) {
        SPACE_FILTER filter = {};
        filter.szPath = lv->path;
        SPACE_INFO *found = nullptr;
        const int n = DRAVSpaceInfoEnum(&filter, &found);
        drav::SpaceInfoListPtr list(found);
        // A logical volume with no space record has no layers to remove, and a failed lookup is
        // passed over in the same way.
        if (n <= 0 || list == nullptr) continue;
        if (LayersDelete(list.get(), lv->path) != 0) return -1;
    }
    return 0;
}

// The physical volumes that lie on the space's own arrays, and their group when
// it is the space's: what another space or an external disk keeps is left alone.
void OwnPvsRemove(const SPACE_INFO &space, const char *szArray) {
    LVM_PV_SB_LIST *found = nullptr;
    // This is cleanup after the array is gone: if the scan or the listing fails it gives up
    // silently, and the deletion goes on.
    if (DRAVLvmPvscan() != 0 || DRAVLvmPvSbEnum(&found) < 0) {
        DRAVLvmPvSbListFree(found);
        return;
    }
    for (LVM_PV_SB_LIST *p = found; p != nullptr; p = p->next) {
        if (strcmp(p->sb->pvName, szArray) != 0) continue;
        // The group goes first because LVM does not normally remove a physical volume that a group
        // still uses.
        if (space.pVg != nullptr && strcmp(p->sb->vgPath, space.pVg->path) == 0)
            (void)DRAVLvmRemove(p->sb->vgPath, nullptr);
        (void)DRAVLvmPvRemove(p->sb->pvName);
    }
    DRAVLvmPvSbListFree(found);
}

int OwnDevicesRemove(SPACE_INFO *pSpace) {
    // The volume group sits on the arrays and would keep them busy, so it is removed before the
    // loop stops them.
    if (pSpace->pVg != nullptr && DRAVLvmRemove(pSpace->pVg->path, pSpace->pVg->pvList) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to remove lvm on %s (0x%X)", pSpace->szPath, QLIBCErrGet());
        return -1;
    }
    for (RAID_LIST *r = pSpace->pRaidList; r != nullptr; r = r->next) {
        if (r->info == nullptr) continue;
        const RAID_INFO &raid = *r->info;
        (void)DRAVLvmRmLvpath(raid.path);
        (void)DRAVDiskDDKill(raid.path);
        // An array that cannot be removed ends the deletion with the remaining arrays still in
        // place. The scrubbing file and the block record below are only logged on failure.
        if (DRAVRaidRemove(&raid) != 0) {
            QLIBC_LOG(LOG_ERR, "failed to remove %s (0x%X)", raid.path, QLIBCErrGet());
            return -1;
        }
        if (DRAVRaidRemoveDataScrubbing(raid.path) != 0)
            QLIBC_LOG(LOG_ERR, "failed to remove data scrubbing tmp file %s", raid.path);
        OwnPvsRemove(*pSpace, raid.path);
    }
    if (DRAVSpaceBlockRemove(pSpace) != 0)
        QLIBC_LOG(LOG_ERR, "failed to remove drav block on space '%s'", pSpace->szPath);
    return 0;
}

}  // namespace

// Works on a space that the caller has already loaded and still owns afterwards. A repeated call
// after a partial failure starts again at the upper layers.
int SpaceDeleteByInfo(SPACE_INFO *pSpace) {
    if (pSpace == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    switch (pSpace->type) {
        case DRAV_SPACE_TYPE_VOLUME:
        case DRAV_SPACE_TYPE_ISCSI_LUN:
        case DRAV_SPACE_TYPE_UNUSED:
            if (LayersDelete(pSpace, pSpace->szPath) != 0) return -1;
            break;
        case DRAV_SPACE_TYPE_POOL:
            if (PoolVolumesLayersDelete(pSpace) != 0) return -1;
            break;
        // No layers are deleted above an SSD cache; its deletion goes straight on to the devices.
        case DRAV_SPACE_TYPE_SSD_CACHE:
            break;
        default:
            QLIBC_LOG(LOG_ERR, "unknown space type : %d of space %s", pSpace->type, pSpace->szPath);
            return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Only pools and unused spaces are dropped from replication, and only while HA reports that it
    // runs. A failure here does not stop the deletion.
    if ((pSpace->type == DRAV_SPACE_TYPE_POOL || pSpace->type == DRAV_SPACE_TYPE_UNUSED) &&
        DRAVHAIsRunning() == 1 && DRAVHALibSpaceDelete(pSpace->szPath) != 0)
        QLIBC_LOG(LOG_ERR, "failed to delete drbd %s", pSpace->szPath);
    // Different paths mean that the space is a logical volume inside a pool, so the shared group
    // and arrays must stay. Equal paths mean that it sits directly on devices of its own.
    if (strcmp(pSpace->szPath, pSpace->szDevPath) != 0) {
        if (DRAVSpacePoolLvDelete(pSpace->szDevPath, pSpace->szPath) != 0) return -1;
        // The volume is already gone, but the cache record can still be found, because the names
        // come from the loaded record and not from the device.
        if (DRAVSpaceCacheInfoDelete(pSpace) != 0) {
            QLIBC_LOG(LOG_ERR, "Fail to delete cache info of space [%s]", pSpace->szPath);
            return -1;
        }
    } else if (OwnDevicesRemove(pSpace) != 0) {
        return -1;
    }
    // The dump gives the number of spaces it wrote: only a negative one failed.
    if (DRAVSpaceMapFileDump() < 0) QLIBC_LOG(LOG_ERR, "failed to re-dump files of space");
    return 0;
}

int DRAVSpaceDelete(const char *szPath) {
    if (szPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    SPACE_INFO *found = nullptr;
    const int r = DRAVSpaceInfoGet(szPath, &found);
    drav::SpaceInfoListPtr list(found);
    if (r < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get space info: space path='%s'", szPath);
        return -1;
    }
    // An unknown path counts as deleted, so deleting the same space twice succeeds.
    if (r == 0 || list == nullptr) return 0;
    return SpaceDeleteByInfo(list.get());
}

int DRAVSpaceSSDCacheDelete(const char *szPath) {
    // A cache needs no path of its own, since SpaceDeleteByInfo branches on the type it finds.
    return DRAVSpaceDelete(szPath);
}

// Clears the cache link of a space where it is stored: in the space block for one on its own
// devices, in the pool's metadata for a logical volume. SpaceDeleteByInfo calls it only for the
// second case.
int DRAVSpaceCacheInfoDelete(SPACE_INFO *pSpace) {
    if (pSpace == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    constexpr uint32_t kCached =
        DRAV_SPACE_TYPE_VOLUME | DRAV_SPACE_TYPE_ISCSI_LUN | DRAV_SPACE_TYPE_SSD_CACHE;
    // The type is tested as a bit mask; pools and unused spaces have no cache link and succeed at
    // once.
    if ((pSpace->type & kCached) == 0) return 0;
    if (strcmp(pSpace->szPath, pSpace->szDevPath) == 0) {
        drav::SpaceBlockPtr block(DRAVSpaceBlockAlloc());
        if (block == nullptr) {
            QLIBC_ERR(QLIBC_E_NOMEM);
            QLIBC_LOG(LOG_ERR, "Fail to allocate space block. " QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        // The block is read, changed and written back whole so that its other fields survive.
        // Finding no block is therefore an error here, just like a failed read.
        if (DRAVSpaceBlockGet(pSpace, block.get()) <= 0) {
            QLIBC_LOG(LOG_ERR, "Fail to get dravblock of space [%s]", pSpace->szPath);
            return -1;
        }
        block->cacheMode = 3;
        memset(block->szCacheUuid, 0, sizeof(block->szCacheUuid));
        if (DRAVSpaceBlockSet(pSpace, block.get()) != 0) {
            QLIBC_LOG(LOG_ERR, "Fail to set dravblock of space [%s]", pSpace->szPath);
            return -1;
        }
        return 0;
    }
    if (pSpace->pVg == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    int vg = 0;
    char lv[128] = "";
    // Both fields must match: "/dev/vg1/volume_2" gives the name "volume_2", while "/dev/md2"
    // matches nothing and is refused. The width 127 leaves room for the terminator, and the group
    // number is parsed only to check the form.
    if (sscanf(pSpace->szPath, "/dev/vg%d/%127s", &vg, lv) != 2) {
        QLIBC_LOG(LOG_ERR, "Fail to parse lv name from [%s]", pSpace->szPath);
        return QLIBC_FAIL(QLIBC_E_BADTEXT);
    }
    // For "volume_2" the keys are "volume_2_cache_mode" and "volume_2_cache_uuid". If the second
    // deletion fails, the first key is already gone.
    for (const char *suffix : {"_cache_mode", "_cache_uuid"}) {
        const std::string key = std::string(lv) + suffix;
        if (DRAVSpacePoolMetaDelete(pSpace->pVg->path, key.c_str()) != 0) {
            QLIBC_LOG(LOG_ERR, "Fail to delete space meta [%s] of [%s]. " QLIBC_ERR_STATE_FMT,
                      key.c_str(), pSpace->pVg->path, QLIBC_ERR_STATE_ARGS);
            return -1;
        }
    }
    return 0;
}

// Finds the node by address, not by path, and hands it to the caller, who can no longer reach it
// through the list. A node that is not in the list gives null and changes nothing.
SPACE_INFO *DRAVSpaceSplitFromList(SPACE_INFO **ppList, SPACE_INFO *pInfo) {
    if (ppList == nullptr || pInfo == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    }
    // The cursor points at the link that leads to a node, so taking out the head needs no special
    // case: removing the first of three makes *ppList the second.
    for (SPACE_INFO **pp = ppList; *pp != nullptr; pp = &(*pp)->pNext) {
        if (*pp != pInfo) continue;
        *pp = pInfo->pNext;
        // Without this, freeing the returned node as a list would also free the nodes that stayed
        // behind.
        pInfo->pNext = nullptr;
        return pInfo;
    }
    return nullptr;
}
