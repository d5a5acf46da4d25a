#include "storage/space/space_internal.h"

namespace drav::space {
namespace {

// The type bits a logical volume of a pool can stand for.
constexpr uint32_t kLvTypes = DRAV_SPACE_TYPE_VOLUME | DRAV_SPACE_TYPE_ISCSI_LUN;

void AllocFailed(const char *szPath, const char *szReference) {
    QLIBC_LOG(LOG_ERR, "Failed to alloc for space '%s'(reference path: '%s'). errno=%m", szPath,
              szReference);
}

// The records of a pool's logical volumes that match, then the pool itself.
void AddPool(SPACE_INFO *pool, const SPACE_FILTER &filter, SPACE_INFO ***pppTail) {
    drav::SpaceInfoListPtr owner(pool);
    if (pool->pVg == nullptr || pool->pRaidList == nullptr) return;  // the pool is not there
    for (const LVM_LV_INFO *lv = pool->pVg->lvList; lv != nullptr; lv = lv->next) {
        SPACE_INFO *rec = SpaceInfoComplete(pool, false);
        if (rec == nullptr) {
            AllocFailed(lv->path, lv->reference);
            continue;
        }
        rec->type = lv->type & kLvTypes;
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
        SpaceListAppend(pppTail, rec);
    }
    if (DRAVSpaceFilterMatch(&filter, pool)) SpaceListAppend(pppTail, owner.release());
}

}  // namespace

void SpaceMapRecordsAdd(const SPACE_INFO *pMap, const SPACE_FILTER &filter, SPACE_INFO ***pppTail) {
    for (const SPACE_INFO *m = pMap; m != nullptr; m = m->pNext) {
        if (!IsSpaceType(m->type)) {
            QLIBC_LOG(LOG_ERR, "bad space type: %s(%d) ", m->szPath, static_cast<int>(m->type));
            continue;
        }
        SPACE_INFO *rec = SpaceInfoComplete(m, true);
        if (rec == nullptr) {
            AllocFailed(m->szPath, m->szReference);
            continue;
        }
        if (m->type == DRAV_SPACE_TYPE_POOL) {
            AddPool(rec, filter, pppTail);
        } else if (DRAVSpaceFilterMatch(&filter, rec)) {
            SpaceListAppend(pppTail, rec);
        } else {
            DRAVSpaceInfoListFree(rec);
        }
    }
}

}  // namespace drav::space
