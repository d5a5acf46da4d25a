/*
 * Decides whether one space record passes a filter, returning 1 or 0. Criteria left null are
 * ignored and each one that is set can reject the record, so an empty filter passes any record
 * with a valid type. A null argument or an unknown type gives 0.
 */
#include <cstring>

#include "storage/space/space_internal.h"

namespace {

// The live kinds with arrays and the two other kinds that build files bring.
bool HasArrays(uint32_t layoutKind) {
    return drav::space::IsArrayLayout(layoutKind) || layoutKind == 4 || layoutKind == 5;
}

// Partition numbers are removed from both paths, so sda3 and sda5 count as the same disk; a path
// that cannot be split matches nothing.
bool SameWholeDisk(const char *a, const char *b) {
    char da[128], db[128];
    return DRAVDiskPartitionNumRemove(a, da, sizeof(da)) == 0 &&
           DRAVDiskPartitionNumRemove(b, db, sizeof(db)) == 0 && strcmp(da, db) == 0;
}

bool RaidListHas(RAID_LIST *pList, const char *szPath, int mode) {
    RAID_SEARCH_FILTER f = {};
    f.path = szPath;
    f.mode = mode;
    return pList != nullptr && DRAVRaidListSearch(pList, &f, nullptr) == 1;
}

}  // namespace

int DRAVSpaceFilterMatch(const SPACE_FILTER *pFilter, const SPACE_INFO *pInfo) {
    if (pFilter == nullptr || pInfo == nullptr) return 0;
    const uint32_t type = pInfo->type;
    if (!drav::space::IsSpaceType(type)) {
        QLIBC_LOG(LOG_ERR, "bad space type: %d", static_cast<int>(type));
        return 0;
    }
    const SPACE_FILTER &f = *pFilter;
    // A pool never matches a reference, whatever its own field holds.
    if (f.szReference != nullptr &&
        (type == DRAV_SPACE_TYPE_POOL || strcmp(pInfo->szReference, f.szReference) != 0))
        return 0;
    if (f.szPath != nullptr && strcmp(pInfo->szPath, f.szPath) != 0) return 0;
    if (f.szDiskPath != nullptr) {
        // Array layouts look for the disk among the members, partition layouts compare the disk
        // under the space path. For other layout kinds the disk path rejects nothing.
        if (HasArrays(pInfo->layoutKind)) {
            if (!RaidListHas(pInfo->pRaidList, f.szDiskPath, DRAV_RAID_SEARCH_MEMBER_DISK))
                return 0;
        } else if (pInfo->layoutKind == DRAV_SPACE_LAYOUT_PARTITION) {
            if (!SameWholeDisk(pInfo->szPath, f.szDiskPath)) return 0;
        }
    }
    if (f.szVgPath != nullptr && (pInfo->pVg == nullptr || strcmp(pInfo->pVg->path, f.szVgPath)))
        return 0;
    if (f.szVgUuid != nullptr && (pInfo->pVg == nullptr || strcmp(pInfo->pVg->uuid, f.szVgUuid)))
        return 0;
    if (f.szRaidPath != nullptr &&
        !RaidListHas(pInfo->pRaidList, f.szRaidPath, DRAV_RAID_SEARCH_ARRAY_PATH))
        return 0;
    // A device path equal to the space path never matches, even when the filter names that very
    // path.
    if (f.szDevPath != nullptr && (strcmp(pInfo->szDevPath, pInfo->szPath) == 0 ||
                                   strcmp(pInfo->szDevPath, f.szDevPath) != 0))
        return 0;
    if (f.pStatus != nullptr && static_cast<int>(pInfo->status) != *f.pStatus) return 0;
    // A type is a single bit, so one mask can ask for several types.
    if (f.pTypeMask != nullptr && (type & static_cast<uint32_t>(*f.pTypeMask)) == 0) return 0;
    return 1;
}
