#include <cstdlib>
#include <cstring>
#include <memory>

#include "drav_vspace.h"
#include "storage/space/space_internal.h"

namespace {

using namespace drav::space;

// Appends a record at the tail that *ppTail points to and moves the tail on.
void Append(SPACE_INFO ***pppTail, SPACE_INFO *p) {
    p->pNext = nullptr;
    **pppTail = p;
    *pppTail = &p->pNext;
}

// The records of a pool's logical volumes that match, then the pool itself.
void AddPool(SPACE_INFO *pool, const SPACE_FILTER &filter, SPACE_INFO ***pppTail) {
    drav::SpaceInfoListPtr owner(pool);
    if (pool->pVg == nullptr || pool->pRaidList == nullptr) return;  // the pool is not there
    for (const LVM_LV_INFO *lv = pool->pVg->lvList; lv != nullptr; lv = lv->next) {
        SPACE_INFO *rec = SpaceInfoComplete(pool, false);
        if (rec == nullptr) {
            QLIBC_LOG(LOG_ERR, "Failed to alloc for space '%s'(reference path: '%s'). errno=%m",
                      lv->path, lv->reference);
            continue;
        }
        rec->type = lv->type & 3;
        rec->size = lv->size;
        qlibc::CopyCut(rec->szReference, lv->reference);
        qlibc::CopyCut(rec->szPath, lv->path);
        if (!DRAVSpaceFilterMatch(&filter, rec)) {
            DRAVSpaceInfoListFree(rec);
            continue;
        }
        // The copy carries the pool's layout, parity, status block and
        // container; the volumes share the pool's group and arrays.
        rec->pVg = VgShare(pool->pVg);
        rec->pRaidList = RaidListShare(pool->pRaidList);
        Append(pppTail, rec);
    }
    if (DRAVSpaceFilterMatch(&filter, pool)) Append(pppTail, owner.release());
}

// The live records of the map that match, in map order.
void AddMapRecords(const SPACE_INFO *map, const SPACE_FILTER &filter, SPACE_INFO ***pppTail) {
    for (const SPACE_INFO *m = map; m != nullptr; m = m->pNext) {
        if (m->type != 1 && m->type != 2 && m->type != 4 && m->type != 8 && m->type != 16) {
            QLIBC_LOG(LOG_ERR, "bad space type: %s(%d) ", m->szPath, static_cast<int>(m->type));
            continue;
        }
        SPACE_INFO *rec = SpaceInfoComplete(m, true);
        if (rec == nullptr) {
            QLIBC_LOG(LOG_ERR, "Failed to alloc for space '%s'(reference path: '%s'). errno=%m",
                      m->szPath, m->szReference);
            continue;
        }
        if (m->type == DRAV_SPACE_TYPE_POOL) {
            AddPool(rec, filter, pppTail);
        } else if (DRAVSpaceFilterMatch(&filter, rec)) {
            Append(pppTail, rec);
        } else {
            DRAVSpaceInfoListFree(rec);
        }
    }
}

// The array that a build file describes for a space built in step 1.
bool BuildArray(const SPACE_BUILD &b, SPACE_INFO *rec) {
    RAID_INFO *info = DRAVRaidInfoAlloc();
    if (info == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to alloc RAID info");
        return false;
    }
    const int n = b.pDisks != nullptr ? b.pDisks->nItem : 0;
    info->level = b.raidLevel;
    info->raidDisks = b.isAddSpare && n > 0 ? n - 1 : n;
    // The member list is built from the back, since each member goes in front.
    for (int i = n - 1; i >= 0; --i) {
        RAID_DISK *disk = DRAVRaidDiskListAlloc();
        if (disk == nullptr) {
            QLIBC_LOG(LOG_ERR, "failed to alloc, errno=%m");
            DRAVRaidInfoFree(info);
            return false;
        }
        qlibc::CopyCut(disk->path, QLIBCSzListGet(b.pDisks, i));
        disk->state = b.isAddSpare && i == n - 1 ? DRAV_RAID_DISK_SPARE : DRAV_RAID_DISK_IN_SYNC;
        disk->slot = i;
        DRAVRaidDiskListPush(&info->disks, disk);
    }
    if (RaidListAppend(&rec->pRaidList, info) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to alloc, errno=%m");
        DRAVRaidInfoFree(info);
        return false;
    }
    return true;
}

// A record for every build file; false on failure.
bool BuildRecords(drav::SpaceInfoListPtr *pOut) {
    SPACE_BUILD *builds = nullptr;
    if (DRAVSpaceBuildFileGet(&builds) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to parse building space file");
        return false;
    }
    drav::SpaceBuildListPtr owner(builds);
    SPACE_INFO *head = nullptr, **tail = &head;
    for (const SPACE_BUILD *b = builds; b != nullptr; b = b->pNext) {
        SPACE_INFO *rec = DRAVSpaceInfoAlloc();
        if (rec == nullptr) {
            QLIBC_LOG(LOG_ERR, "Failed to alloc for space '%s'(type: '%d'). errno=%m", b->szPath,
                      b->spaceType);
            DRAVSpaceInfoListFree(head);
            return false;
        }
        Append(&tail, rec);
        rec->status = DRAV_SPACE_STATUS_BUILDING;
        rec->type = static_cast<uint32_t>(b->spaceType);
        rec->layoutKind = static_cast<uint32_t>(b->deviceType);
        rec->buildStep = b->step;
        rec->buildTask = b->buildTask;
        rec->buildPid = b->pid;
        rec->statusFlags = b->step == 3 || b->step == 15 ? DRAV_SPACE_FLAG_BUILDING : 0;
        switch (rec->type) {
            case DRAV_SPACE_TYPE_VOLUME:
            case DRAV_SPACE_TYPE_ISCSI_LUN:
                qlibc::CopyCut(rec->szReference, b->szPath);
                qlibc::CopyCut(rec->szDevPath, b->szPoolPath);
                if (QLIBCINFOSupportRaidGroup()) qlibc::CopyCut(rec->szPath, b->szPoolPath);
                break;
            case DRAV_SPACE_TYPE_POOL:
            case DRAV_SPACE_TYPE_UNUSED:
                qlibc::CopyCut(rec->szPath, b->szPath);
                qlibc::CopyCut(rec->szDevPath, b->szPath);
                break;
            case DRAV_SPACE_TYPE_SSD_CACHE:
                qlibc::CopyCut(rec->szPath, b->szPath);
                break;
            default:
                break;
        }
        SpaceBuildProgressGet(b, &rec->progressDone, &rec->progressTotal);
        const uint32_t kind = rec->layoutKind;
        if (b->step == 1 && (kind == 1 || kind == 2 || kind == 6) && !BuildArray(*b, rec)) {
            DRAVSpaceInfoListFree(head);
            return false;
        }
    }
    pOut->reset(head);
    return true;
}

// A build record (a) and another record (b) stand for the same space.
bool SameSpace(const SPACE_INFO *a, const SPACE_INFO *b) {
    switch (a->type) {
        case DRAV_SPACE_TYPE_POOL:
        case DRAV_SPACE_TYPE_SSD_CACHE:
        case DRAV_SPACE_TYPE_UNUSED:
            return strcmp(a->szPath, b->szPath) == 0;
        case DRAV_SPACE_TYPE_VOLUME:
        case DRAV_SPACE_TYPE_ISCSI_LUN:
            return strcmp(a->szReference, b->szReference) == 0;
        default:
            return false;
    }
}

void Merge(SPACE_INFO *builds, SPACE_INFO **ppResult) {
    for (SPACE_INFO *b = builds; b != nullptr; b = b->pNext)
        for (SPACE_INFO *m = *ppResult; m != nullptr; m = m->pNext)
            // A volume's build file names no identity path on models without
            // RAID groups: an empty path is no device of anything.
            if ((m->type == DRAV_SPACE_TYPE_POOL && SameSpace(b, m)) ||
                (b->szPath[0] != '\0' && strcmp(m->szDevPath, b->szPath) == 0))
                StatusBlockTake(m, b);
    for (SPACE_INFO *b = builds; b != nullptr; b = b->pNext)
        for (SPACE_INFO *m = *ppResult; m != nullptr; m = m->pNext)
            if (m->type != DRAV_SPACE_TYPE_POOL && SameSpace(b, m)) StatusBlockTake(m, b);
    // A volume whose cache is being set up shows it on the cache too.
    for (SPACE_INFO *v = *ppResult; v != nullptr; v = v->pNext) {
        if ((v->type != 1 && v->type != 2) || (v->buildStep != 3 && v->buildStep != 18)) continue;
        char *uuid = DRAVSpaceUUIDGet(v);
        if (uuid == nullptr) continue;
        for (SPACE_INFO *c = *ppResult; c != nullptr; c = c->pNext) {
            if (c->type == DRAV_SPACE_TYPE_SSD_CACHE && strcmp(c->szReference, uuid) == 0) {
                StatusBlockTake(c, v);
                break;
            }
        }
        free(uuid);
    }
    SPACE_INFO **tail = ppResult;
    while (*tail != nullptr) tail = &(*tail)->pNext;
    for (SPACE_INFO **pb = &builds; *pb != nullptr;) {
        SPACE_INFO *b = *pb;
        const int step = b->buildStep;
        bool known = false;
        for (SPACE_INFO *m = *ppResult; m != nullptr && !known; m = m->pNext)
            known = SameSpace(b, m);
        if (known || (step != 1 && step != 2 && step != 15 && step != 17)) {
            pb = &b->pNext;
            continue;
        }
        *pb = b->pNext;
        Append(&tail, b);
    }
    DRAVSpaceInfoListFree(builds);
}

}  // namespace

int DRAVSpaceInfoEnum(const SPACE_FILTER *pFilter, SPACE_INFO **ppList) {
    if (pFilter == nullptr || ppList == nullptr || *ppList != nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    SPACE_FILTER filter = *pFilter;
    char spacePath[128];
    if (filter.szPath != nullptr &&
        DRAVVirtualSpaceLayerSpacePathGet(filter.szPath, spacePath, sizeof(spacePath)) == 0)
        filter.szPath = spacePath;

    SPACE_INFO *map = nullptr;
    if (DRAVSpaceMapFileParse(kMapFile, &map) < 0) {
        DRAVSpaceInfoListFree(map);
        QLIBC_LOG(LOG_ERR, "failed to parse spaces of /tmp/space/space_mapping.xml");
        QLIBC_LOG(LOG_ERR, "Failed to enum spaces from mapping file");
        return -1;
    }
    drav::SpaceInfoListPtr mapOwner(map);
    SPACE_INFO *result = nullptr, **tail = &result;
    // The status of a mapped space is only known once the build files are
    // merged: an early status test would lose the spaces being built.
    SPACE_FILTER early = filter;
    early.pStatus = nullptr;
    AddMapRecords(map, early, &tail);
    drav::SpaceInfoListPtr resultOwner(result);

    drav::SpaceInfoListPtr builds;
    if (!BuildRecords(&builds)) {
        QLIBC_LOG(LOG_ERR, "Failed to enum spaces from building file");
        return -1;
    }
    result = resultOwner.release();
    Merge(builds.release(), &result);

    int count = 0;
    for (SPACE_INFO **pp = &result; *pp != nullptr;) {
        SPACE_INFO *p = *pp;
        if (!DRAVSpaceFilterMatch(&filter, p)) {
            *pp = p->pNext;
            p->pNext = nullptr;
            DRAVSpaceInfoListFree(p);
            continue;
        }
        if (DRAVVirtualSpaceInfoCheck(p) != 0)
            QLIBC_LOG(LOG_ERR, "failed to check virtual space. [0x%04X %s:%d]", QLIBCErrGet(),
                      QLIBCErrGetFile(), QLIBCErrGetLine());
        ++count;
        pp = &p->pNext;
    }
    *ppList = result;
    return count;
}
