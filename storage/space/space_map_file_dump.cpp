/*
 * Rebuilds the space map from the arrays and LVM groups found on the machine and hands it to
 * DRAVSpaceMapFileWrite. DRAVSpaceMapFileDump reads the groups, then walks the arrays; AddArray
 * turns an array into a new record, adds it to the record of the same group, or takes a record
 * over from the existing spaces when the array lists no disks or its group is not reported. The
 * results gather in one Result, which the handling of later arrays consults, so the arrays go one
 * after another. A failed enumeration ends the dump before anything is written.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "drav_storage.h"
#include "storage/space/space_internal.h"

namespace {

using drav::space::SpaceListAppend;

constexpr int kPoolLikeMask =
    DRAV_SPACE_TYPE_POOL | DRAV_SPACE_TYPE_SSD_CACHE | DRAV_SPACE_TYPE_UNUSED;
constexpr int kVolumeLikeMask = DRAV_SPACE_TYPE_VOLUME | DRAV_SPACE_TYPE_ISCSI_LUN;
constexpr int kMetaHashSlots = 1024;
constexpr char kVolumeKey[] = "volume_";

// What the dump gathers: the records in map order and their metadata.
struct Result {
    // tail points at the slot for the next record, at first head itself, so appending needs no
    // walk. It points into this object: a copied Result would still point into the original.
    SPACE_INFO *head = nullptr;
    SPACE_INFO **tail = &head;
    SPACE_META *meta = nullptr;
    int count = 0;
    ~Result() {
        // Both lists belong to the result, so the early returns of DRAVSpaceMapFileDump release
        // them too.
        DRAVSpaceInfoListFree(head);
        DRAVSpaceMetaListFree(meta);
    }
    bool Holds(const char *szPath) const {
        for (const SPACE_INFO *s = head; s != nullptr; s = s->pNext)
            if (strcmp(s->szPath, szPath) == 0) return true;
        return false;
    }
};

bool AddMeta(Result *pOut, const std::string &path, const char *szDesc, const char *szReuse) {
    // Callers ignore a failure here: a space without its description still goes into the map.
    SPACE_META *m = DRAVSpaceMetaAlloc();
    if (m == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to alloc space meta, errno=%m");
        return false;
    }
    qlibc::CopyCut(m->szPath, path);
    qlibc::CopyCut(m->szDesc, szDesc);
    qlibc::CopyCut(m->szReuseSpaceId, szReuse);
    return DRAVSpaceMetaPush(&pOut->meta, m) == 0;
}

// The descriptions of the pool's volumes, from its metadata store.
void AddPoolVolumeMeta(Result *pOut, const char *szPool) {
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(kMetaHashSlots));
    if (hash == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to alloc hash");
        return;
    }
    if (DRAVSpacePoolMetaEnum(szPool, qlibc::InOut(hash)) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to enum pool meta of '%s'", szPool);
        return;
    }
    qlibc::SzListPtr keys(QLIBCSzListAlloc(512));
    if (keys == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to alloc list");
        return;
    }
    if (QLIBCSzHashEnumKey(hash.get(), qlibc::InOut(keys)) < 0) {
        QLIBC_LOG(LOG_ERR, "failed to enum key of hash");
        return;
    }
    for (int i = 0; i < keys->nItem; ++i) {
        const char *key = QLIBCSzListGet(keys.get(), i);
        // Other keys of the store are passed over. For pool /dev/vg1 the key volume_1 gives
        // metadata for /dev/vg1/volume_1, with no reuse id.
        if (!std::string_view(key).starts_with(kVolumeKey)) continue;
        (void)AddMeta(pOut, std::string(szPool) + "/" + key, QLIBCSzHashGetValue(hash.get(), key),
                      "");
    }
}

// Appends the record and its metadata and counts it.
void Store(Result *pOut, SPACE_INFO *pSpace, const DRAV_BLOCK *pBlock) {
    // The pool is stored as one record, so the descriptions of its volumes are added along with
    // it.
    if (pSpace->type == DRAV_SPACE_TYPE_POOL) AddPoolVolumeMeta(pOut, pSpace->szPath);
    if (pBlock != nullptr && pSpace->type != DRAV_SPACE_TYPE_SSD_CACHE)
        (void)AddMeta(pOut, pSpace->szPath, pBlock->szDesc, pBlock->szReuseSpaceId);
    SpaceListAppend(&pOut->tail, pSpace);
    ++pOut->count;
}

// Unlinks the first record of the list that has the array and that the
// result does not hold yet; volumes and LUNs only when no logical volume
// lies between.
SPACE_INFO *TakeFrom(SPACE_INFO **ppList, const char *szRaid, const Result &out, bool wholeDevice) {
    // pp is the address of the link to the current record, head or pNext alike, so unlinking the
    // first record needs no special case.
    for (SPACE_INFO **pp = ppList; *pp != nullptr; pp = &(*pp)->pNext) {
        SPACE_INFO *s = *pp;
        bool has = false;
        for (const RAID_LIST *r = s->pRaidList; r != nullptr && !has; r = r->next)
            has = r->info != nullptr && strcmp(r->info->path, szRaid) == 0;
        // A space over several arrays may already be in the result through another of them; taking
        // it again would list it twice.
        if (!has || out.Holds(s->szPath)) continue;
        if (wholeDevice && strcmp(s->szDevPath, s->szPath) != 0) continue;
        *pp = s->pNext;
        s->pNext = nullptr;
        return s;
    }
    return nullptr;
}

// The space of an array from the map as it stands: 1 with *ppSpace, 0 none, -1.
int TakeOver(const char *szRaid, const Result &out, SPACE_INFO **ppSpace) {
    *ppSpace = nullptr;
    SPACE_INFO *raw = nullptr;
    if (DRAVSpaceInfoEnumByType(kPoolLikeMask, &raw) < 0) {
        QLIBC_LOG(LOG_ERR, "failed to enum pool. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    drav::SpaceInfoListPtr pools(raw);
    raw = nullptr;
    if (DRAVSpaceInfoEnumByType(kVolumeLikeMask, &raw) < 0) {
        QLIBC_LOG(LOG_ERR, "failed to enum volume/Lun. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    drav::SpaceInfoListPtr volumes(raw);
    // Ownership is lent out because TakeFrom may change the head. If the first record is taken,
    // reset gets the second, and the owner later frees the rest but not the taken one.
    SPACE_INFO *head = pools.release();
    SPACE_INFO *s = TakeFrom(&head, szRaid, out, false);
    pools.reset(head);
    if (s == nullptr) {
        head = volumes.release();
        s = TakeFrom(&head, szRaid, out, true);
        volumes.reset(head);
    }
    if (s == nullptr) return 0;
    if (s->type == DRAV_SPACE_TYPE_POOL) qlibc::CopyCut(s->szReference, "@storage_pool");
    if (s->type == DRAV_SPACE_TYPE_UNUSED) qlibc::CopyCut(s->szReference, "@unused");
    if (s->type == DRAV_SPACE_TYPE_SSD_CACHE) qlibc::CopyCut(s->szReference, "@ssd_cache");
    *ppSpace = s;
    return 1;
}

// The group of a block: what the LVM tools report of it when they list it.
LVM_VG_INFO *GroupOf(const DRAV_BLOCK &block, const LVM_VG_SB *pSb) {
    LVM_VG_INFO *vg = DRAVLvmVgInfoAlloc();
    if (vg == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc LVM VG info, errno=%m");
        return nullptr;
    }
    qlibc::CopyCut(vg->path, block.szVgPath);
    // Skips the five characters of the prefix: /dev/vg1 becomes vg1, and a path elsewhere gets an
    // empty name.
    qlibc::CopyCut(vg->name,
                   std::string_view(block.szVgPath).starts_with("/dev/") ? block.szVgPath + 5 : "");
    qlibc::CopyCut(vg->uuid, block.szVgUuid);
    vg->designedPvCount = block.designedPvCount;
    if (pSb == nullptr) return vg;
    vg->totalSize = pSb->size;
    vg->freeSize = pSb->free;
    vg->peSize = pSb->extentSize;
    vg->statusNormal = 1;
    // A copy, since the list that pSb belongs to is freed separately at the end of the dump.
    if (pSb->lvList != nullptr && (vg->lvList = DRAVLvmLvInfoListDup(pSb->lvList)) == nullptr) {
        (void)DRAVLvmVgInfoFree(vg);
        return nullptr;
    }
    for (LVM_LV_INFO *lv = vg->lvList; lv != nullptr; lv = lv->next) {
        char ref[1024] = "";
        int type = 0;
        POOL_LV_QUERY q = {&block, lv->name, block.szVgPath};
        if (DRAVSpacePoolLvNameParse(&q, ref, sizeof(ref), &type) != 0) continue;
        qlibc::CopyCut(lv->reference, ref);
        lv->type = static_cast<uint32_t>(type);
    }
    return vg;
}

// A new record of the array from its block.
SPACE_INFO *NewSpace(const RAID_INFO &raid, const DRAV_BLOCK &block, const LVM_VG_SB *pSb) {
    // The owner frees the half-built record on the early returns; release hands it over only when
    // complete.
    drav::SpaceInfoListPtr s(DRAVSpaceInfoAlloc());
    if (s == nullptr) return nullptr;
    s->type = block.type;
    switch (block.type) {
        case DRAV_SPACE_TYPE_SSD_CACHE:
            qlibc::CopyCut(s->szReference, std::string("@ssd_cache:") + block.szPath);
            break;
        case DRAV_SPACE_TYPE_UNUSED:
            qlibc::CopyCut(s->szReference, "@unused");
            break;
        case DRAV_SPACE_TYPE_POOL:
            qlibc::CopyCut(s->szReference, "@storage_pool");
            break;
        default:
            qlibc::CopyCut(s->szReference, block.szPath);
    }
    // The record needs its own copy, because the enumerated list frees its arrays as well. Until
    // the push succeeds the copy belongs to this function.
    RAID_INFO *copy = DRAVRaidInfoDup(&raid);
    if (copy == nullptr || DRAVRaidListPush(&s->pRaidList, copy) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to dup RAID");
        DRAVRaidInfoFree(copy);
        return nullptr;
    }
    // Group /dev/vg1 gives the path /dev/vg1 for a pool and /dev/vg1/lv for the other known types;
    // without LVM the array's own path, such as /dev/md2, is used.
    if (block.hasLvm) {
        if ((s->pVg = GroupOf(block, pSb)) == nullptr) return nullptr;
        if (block.type == DRAV_SPACE_TYPE_POOL)
            qlibc::CopyCut(s->szPath, block.szVgPath);
        else if (drav::space::IsSpaceType(block.type))
            qlibc::CopyCut(s->szPath, std::string(block.szVgPath) + "/lv");
        else
            QLIBC_LOG(LOG_ERR, "unknown space type: %d", block.type);
    } else {
        qlibc::CopyCut(s->szPath, raid.path);
    }
    qlibc::CopyCut(s->szDevPath, s->szPath);
    return s.release();
}

// One array of the list into the result.
void AddArray(Result *pOut, RAID_INFO *pRaid, DRAV_BLOCK *pBlock, LVM_VG_SB_LIST *pGroups) {
    // With no member disks listed, nothing is read from the array itself: its record and
    // description come from the existing spaces, and if none has it the array is left out.
    if (pRaid->disks == nullptr) {
        SPACE_INFO *s = nullptr;
        if (TakeOver(pRaid->path, *pOut, &s) != 1) return;
        SPACE_META *raw = nullptr;
        drav::SpaceMetaListPtr meta;
        if (DRAVSpaceMetaGet(s->szPath, &raw) == 0) meta.reset(raw);
        DRAV_BLOCK known = {};
        if (meta != nullptr) {
            qlibc::CopyCut(known.szDesc, meta->szDesc);
            qlibc::CopyCut(known.szReuseSpaceId, meta->szReuseSpaceId);
        }
        Store(pOut, s, &known);
        return;
    }
    // Fills the uuid in the enumerated record, so the copies made later carry it. An array without
    // one is left out.
    if (DRAVRaidUUIDGet(pRaid->path, pRaid->uuid, sizeof(pRaid->uuid)) != 1) return;
    // One block serves the whole walk, so the previous array's data must go first.
    DRAVSpaceBlockReset(pBlock);
    int md = 0;
    // The number itself is not used; the scan only turns away paths that do not start as /dev/mdN.
    if (sscanf(pRaid->path, "/dev/md%d", &md) != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to get mdId: %s", pRaid->path);
        return;
    }
    int rc = DRAVSpaceRaidBlockGet(pRaid, pBlock);
    if (rc != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to get DRAV-block of '%s', ret=%d", pRaid->path, rc);
        QLIBC_LOG(LOG_ERR, "Failed to get drav block: %s", pRaid->path);
        return;
    }
    const LVM_VG_SB *sb = nullptr;
    if (pBlock->hasLvm) {
        // A group over several arrays is one space. If md2 and md3 share a group uuid, md2 makes
        // the record and md3 is only added to its array list, so the two raise the count by 1.
        SPACE_FILTER byGroup = {};
        byGroup.szVgUuid = pBlock->szVgUuid;
        SPACE_INFO *same = nullptr;
        if (DRAVSpaceInfoSearch(pOut->head, &byGroup, &same) == 1) {
            RAID_INFO *copy = DRAVRaidInfoDup(pRaid);
            if (copy == nullptr || drav::space::RaidListAppend(&same->pRaidList, copy) != 0) {
                QLIBC_LOG(LOG_ERR, "Failed to push RAID info [%s] into list, errno=%m",
                          pRaid->path);
                DRAVRaidInfoFree(copy);
            }
            return;
        }
        LVM_VG_SB_KEY key = {pBlock->szVgUuid, nullptr};
        LVM_VG_SB *found = nullptr;
        // The tools do not list the group: an existing record is preferred to one made from the
        // block alone, which follows if there is none.
        if (DRAVLvmVgSbListSearch(pGroups, &key, &found) != 1) {
            SPACE_INFO *s = nullptr;
            if (TakeOver(pRaid->path, *pOut, &s) == 1) {
                Store(pOut, s, pBlock);
                return;
            }
        }
        sb = found;
    }
    SPACE_INFO *s = NewSpace(*pRaid, *pBlock, sb);
    if (s == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc space file obj");
        return;
    }
    Store(pOut, s, pBlock);
}

// The volume of a model without arrays: its first data device.
int AddDefaultVolume(Result *pOut) {
    char dev[128] = "";
    if (DRAVDiskFirstDataDevicePathGet(dev, sizeof(dev)) != 0) {
        QLIBC_LOG(LOG_ERR, "unable to get data partition");
        return -1;
    }
    // A missing device is no error: the dump goes on with no default volume.
    if (DRAVDiskIsExist(dev) != 1 || DRAVFSGetExtVersion(dev) == -1) {
        QLIBC_LOG(LOG_DEBUG, "%s not exist or drav block not found", dev);
        return 0;
    }
    SPACE_INFO *s = DRAVSpaceInfoAlloc();
    if (s == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc space file obj");
        return -1;
    }
    s->type = DRAV_SPACE_TYPE_VOLUME;
    qlibc::CopyCut(s->szReference, "/volume1");
    qlibc::CopyCut(s->szPath, dev);
    qlibc::CopyCut(s->szDevPath, dev);
    SpaceListAppend(&pOut->tail, s);
    ++pOut->count;
    return 0;
}

using VgSbListPtr = qlibc::Owner<LVM_VG_SB_LIST, DRAVLvmVgSbListFree>;

}  // namespace

int DRAVSpaceMapFileDump(void) {
    Result out;
    // Adds the default volume only on a model without RAID support; the array walk below still
    // follows.
    if (QLIBCINFOSupportRaid() != 1 && AddDefaultVolume(&out) != 0) return -1;
    LVM_VG_SB_LIST *rawGroups = nullptr;
    if (DRAVLvmVgSbEnum(&rawGroups) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum LVM VG list");
        return -1;
    }
    VgSbListPtr groups(rawGroups);
    RAID_LIST *rawArrays = nullptr;
    int arrays = DRAVRaidInfoEnum(&rawArrays);
    // A map written without the arrays that could not be read would lose their spaces.
    if (arrays < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum RAID info");
        return -1;
    }
    if (arrays > 0) {
        // This name hides the count above and owns the list from here on.
        drav::RaidListPtr arrays(rawArrays);
        drav::SpaceBlockPtr block(DRAVSpaceBlockAlloc());
        if (block == nullptr) {
            QLIBC_LOG(LOG_ERR, "Failed to alloc space block");
            return -1;
        }
        for (RAID_LIST *r = arrays.get(); r != nullptr; r = r->next) {
            if (r->info == nullptr || strcmp(r->info->path, "/dev/md0") == 0 ||
                strcmp(r->info->path, "/dev/md1") == 0)
                continue;
            AddArray(&out, r->info, block.get(), groups.get());
        }
    }
    if (DRAVSpaceMapFileWrite(out.head, out.meta) != 0) return -1;
    return out.count;
}
