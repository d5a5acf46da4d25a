/*
 * Turns a record of the map into one that shows the live state. The record is copied flat and its
 * links are cleared; in full mode the arrays are then read again, the volume group is copied, and
 * size, layout kind, parity, status and container are derived from them. The order of these steps
 * matters: the layout kind needs the arrays and the group, and parity and container need the
 * layout kind. The result holds arrays and a group of its own, so it can be freed apart from the
 * map.
 */
#include <cstdlib>
#include <cstring>

#include "drav_disk.h"
#include "storage/space/space_internal.h"

namespace drav::space {

namespace {

// An array of one disk counts whatever its level, so a RAID 1 with a single disk has no redundancy
// either.
bool NoRedundancy(const RAID_INFO &r) {
    return r.level == DRAV_RAID_LEVEL_0 || r.level == DRAV_RAID_LEVEL_LINEAR || r.raidDisks == 1;
}

// The arrays of the map record as the kernel knows them now, the UUID kept
// from the map; arrays that no longer run are left out.
bool RefreshArrays(const RAID_LIST *pMap, RAID_LIST **ppOut) {
    for (const RAID_LIST *r = pMap; r != nullptr; r = r->next) {
        if (r->info == nullptr) continue;
        RAID_INFO *live = nullptr;
        if (DRAVRaidInfoGet(r->info->path, &live) != 1 || live == nullptr) continue;
        memcpy(live->uuid, r->info->uuid, sizeof(live->uuid));
        // Once appended, the array belongs to the list; when the append fails it is still held
        // here and must be freed.
        if (RaidListAppend(ppOut, live) != 0) {
            DRAVRaidInfoFree(live);
            return false;
        }
    }
    return true;
}

// A copy of the group with its logical volumes, sizes read again, and its PVs.
LVM_VG_INFO *VgCopy(const LVM_VG_INFO *pVg) {
    LVM_VG_INFO *copy = DRAVLvmVgInfoAlloc();
    if (copy == nullptr) return nullptr;
    // The struct copy below overwrites the new group's own PV list with the map's pointer. The
    // list is saved here and put back, or the names would be pushed into the map's list.
    QLIBSZLIST *pvs = copy->pvList;
    *copy = *pVg;
    copy->pvList = pvs;
    // Cleared before anything can fail, so that freeing a half-made copy does not reach the map's
    // logical volumes.
    copy->lvList = nullptr;
    copy->references = 1;
    bool ok = true;
    for (int i = 0; ok && pVg->pvList != nullptr && i < pVg->pvList->nItem; ++i)
        ok = QLIBCSzListPush(&copy->pvList, QLIBCSzListGet(pVg->pvList, i)) >= 0;
    if (ok && pVg->lvList != nullptr)
        ok = (copy->lvList = DRAVLvmLvInfoListDup(pVg->lvList)) != nullptr;
    if (!ok) {
        copy->references = 0;
        (void)DRAVLvmVgInfoFree(copy);
        return nullptr;
    }
    for (LVM_LV_INFO *lv = copy->lvList; lv != nullptr; lv = lv->next) {
        uint64_t size = 0;
        // A volume whose size cannot be read keeps the size from the map.
        if (DRAVSpaceDeviceSizeGet(lv->mapperPath, &size) == 0) lv->size = size;
    }
    return copy;
}

int PartitionOf(const char *szPath) {
    char whole[128];
    // Both forms are accepted: "/dev/sda3" is parsed as "sda3", and a bare "sda3" is passed on as
    // it is.
    const char *name = std::string_view(szPath).starts_with("/dev/") ? szPath + 5 : szPath;
    int n = DRAVDiskPartitionNumGet(name, whole, sizeof(whole));
    // A failed parse becomes 0, which matches neither partition 3 nor partition 5.
    return n < 0 ? 0 : n;
}

// The kind follows from the group, the number of arrays and the partitions of their members. A
// group with a member on sda5 is FXR, a group over two arrays on partition 3 is MULTI_RAID, and a
// group over one such array is RAID. Only a space with neither a group nor an md path is judged by
// its disk port.
uint32_t LayoutKindOf(const SPACE_INFO &s) {
    int arrays = 0;
    bool onPart3 = false, onPart5 = false;
    for (const RAID_LIST *r = s.pRaidList; r != nullptr; r = r->next) {
        if (r->info == nullptr) continue;
        ++arrays;
        for (const RAID_DISK *d = r->info->disks; d != nullptr; d = d->next) {
            int part = PartitionOf(d->path);
            onPart3 = onPart3 || part == 3;
            onPart5 = onPart5 || part == 5;
        }
    }
    const bool isVg = s.pVg != nullptr || std::string_view(s.szPath).starts_with("/dev/vg");
    const RAID_INFO *first = s.pRaidList != nullptr ? s.pRaidList->info : nullptr;
    if (isVg && first != nullptr && first->disks != nullptr && onPart5)
        return DRAV_SPACE_LAYOUT_FXR;
    if (isVg && arrays > 1 && onPart3 && !onPart5) return DRAV_SPACE_LAYOUT_MULTI_RAID;
    if (isVg || std::string_view(s.szPath).starts_with("/dev/md")) return DRAV_SPACE_LAYOUT_RAID;
    const int port = DRAVExternalDiskPortCheck(s.szPath);
    return port != DISK_PORT_NONE && port != DISK_PORT_BOOT ? DRAV_SPACE_LAYOUT_PARTITION : 0;
}

uint32_t ParityOf(const SPACE_INFO &s) {
    if (s.layoutKind != DRAV_SPACE_LAYOUT_FXR) return 0;
    // FXR is chosen only when the first node has an array, so the pointers need no test here.
    const int level = s.pRaidList->info->level;
    if (level == DRAV_RAID_LEVEL_6) return 2;
    // An unexpected level is logged and still counted as one redundant disk.
    if (level != DRAV_RAID_LEVEL_5 && level != DRAV_RAID_LEVEL_1)
        QLIBC_LOG(LOG_ERR, "unknown RAID level: %d", level);
    return 1;
}

void StatusOf(SPACE_INFO *s) {
    uint32_t flags = 0;
    uint64_t done = 0, total = 0;
    for (const RAID_LIST *r = s->pRaidList; r != nullptr; r = r->next) {
        if (r->info == nullptr) continue;
        const RAID_INFO &a = *r->info;
        // A crashed array adds its flag and nothing to the progress.
        if (a.status == DRAV_RAID_STATUS_CRASHED) {
            flags |= DRAV_SPACE_FLAG_CRASHED;
            continue;
        }
        if (a.resync.state == DRAV_RAID_SYNC_RUNNING) {
            done += a.resync.done;
            total += a.resync.total;
        } else if (a.resync.state == DRAV_RAID_SYNC_PENDING) {
            // A waiting array adds its total but no work done: one array at 50 of 100 and another
            // waiting with 100 give 50 of 200.
            total += a.resync.total;
        } else if (a.resync.state == DRAV_RAID_SYNC_NONE && NoRedundancy(a)) {
            // Nothing to resync: what progresses is a dd copy onto the array.
            uint64_t d = 0, t = 0;
            if (DRAVDiskDDStatusGet(a.path, &d, &t) == 0) {
                done += d;
                total += t;
            }
        }
        if (a.status == DRAV_RAID_STATUS_DEGRADED) flags |= DRAV_SPACE_FLAG_DEGRADED;
    }
    if (s->pVg != nullptr && !s->pVg->statusNormal) flags |= DRAV_SPACE_FLAG_VG_ABNORMAL;
    s->statusFlags = flags;
    s->progressDone = done;
    s->progressTotal = total;
    // Without work in progress the status is normal even for a crashed or degraded space; those
    // conditions show in the flags alone.
    if (total == 0) {
        s->status = DRAV_SPACE_STATUS_NORMAL;
        s->buildStep = -1;
        return;
    }
    s->status = DRAV_SPACE_STATUS_SYNCING;
    // The step is taken from the first array only. Redundancy is tested before the level, so a
    // RAID 1 of one disk gets 14 and not 12.
    const RAID_INFO *first = s->pRaidList != nullptr ? s->pRaidList->info : nullptr;
    if (first == nullptr)
        s->buildStep = -1;
    else if (NoRedundancy(*first))
        s->buildStep = 14;
    else if (first->level == DRAV_RAID_LEVEL_1)
        s->buildStep = 12;
    else if (first->level == DRAV_RAID_LEVEL_5 || first->level == DRAV_RAID_LEVEL_6 ||
             first->level == DRAV_RAID_LEVEL_10)
        s->buildStep = 13;
    else
        s->buildStep = -1;
}

void ContainerOf(SPACE_INFO *s) {
    if (s->layoutKind == DRAV_SPACE_LAYOUT_PARTITION) {
        s->containerKind = DRAV_SPACE_CONTAINER_INTERNAL;
        return;
    }
    QLIBSZLIST *disks = QLIBCSzListAlloc(512);
    bool ok = disks != nullptr;
    for (const RAID_LIST *r = s->pRaidList; ok && r != nullptr; r = r->next)
        for (const RAID_DISK *d = r->info ? r->info->disks : nullptr; ok && d; d = d->next)
            ok = QLIBCSzListPush(&disks, d->path) >= 0;
    SPACE_CONTAINER_TYPE kind = {};
    // When the list cannot be built or its container type cannot be told, the kind copied from the
    // map stays.
    if (!ok) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc disk list");
    } else if (DRAVSpaceDiskListContainerType(disks, &kind) == 0) {
        s->containerKind = static_cast<uint32_t>(kind.kind);
    }
    QLIBCSzListFree(disks);
}

}  // namespace

SPACE_INFO *SpaceInfoComplete(const SPACE_INFO *pMap, bool fFull) {
    SPACE_INFO *s = DRAVSpaceInfoAlloc();
    if (s == nullptr) return nullptr;
    *s = *pMap;
    // The links still point into the map after the copy. They are cleared before any step that can
    // fail, because freeing this record would otherwise release the map's arrays and group.
    s->pNext = nullptr;
    s->pVg = nullptr;
    s->pRaidList = nullptr;
    if (fFull) {
        if (!RefreshArrays(pMap->pRaidList, &s->pRaidList) ||
            (pMap->pVg != nullptr && (s->pVg = VgCopy(pMap->pVg)) == nullptr)) {
            DRAVSpaceInfoListFree(s);
            return nullptr;
        }
        if (s->type == DRAV_SPACE_TYPE_POOL) {
            // A pool without a group has size 0; other types then fall back to the size of the
            // device.
            s->size = s->pVg != nullptr ? s->pVg->totalSize : 0;
        } else if (s->pVg != nullptr) {
            s->size = s->pVg->totalSize;
        } else {
            uint64_t size = 0;
            s->size = DRAVSpaceDeviceSizeGet(s->szPath, &size) == 0 ? size : 0;
        }
        s->layoutKind = LayoutKindOf(*s);
        s->raidParity = s->pRaidList != nullptr && s->pRaidList->info != nullptr ? ParityOf(*s) : 0;
        StatusOf(s);
        ContainerOf(s);
    }
    // This text is a placeholder, replaced by the device path in both modes.
    if (strcmp(s->szReference, "@storage_pool") == 0) qlibc::CopyCut(s->szReference, s->szDevPath);
    s->szSnapOrgDev[0] = '\0';
    return s;
}

}  // namespace drav::space
