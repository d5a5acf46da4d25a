/*
 * Finds the first array in a list that answers a filter. The filter's null fields are ignored and
 * the others are alternatives, so one hit among path, partition and resync is enough. The record
 * found stays owned by the list.
 */
#include <cstring>

#include "storage/raid/raid_internal.h"

namespace {

// Level 10 is not among them, so a level 10 array that is syncing does not answer a filter with
// resync 1.
constexpr int kResyncLevels = DRAV_RAID_LEVEL_1 | DRAV_RAID_LEVEL_5 | DRAV_RAID_LEVEL_6;

// Whether one array answers the filter; -1 when its first member cannot be placed.
int Matches(RAID_INFO *pInfo, const RAID_SEARCH_FILTER *pFilter) {
    bool m = false;
    if (pFilter->path != nullptr) {
        if (pFilter->mode == DRAV_RAID_SEARCH_ARRAY_PATH) {
            m = strcmp(pInfo->path, pFilter->path) == 0;
        } else if (pFilter->mode == DRAV_RAID_SEARCH_MEMBER_DISK) {
            // Whole disks are compared here, so another partition of a member's disk matches too.
            m = DRAVRaidDiskListSearch(pInfo->disks, pFilter->path, nullptr) == 1;
        }
    }
    if (pFilter->partition != nullptr) {
        // An array without members has no first member to place.
        const char *szFirst = pInfo->disks != nullptr ? pInfo->disks->path : "";
        DISK_ID id;
        memset(&id, 0, sizeof(id));
        // The -1 below overrides a path that already matched and skips the resync test.
        if (pInfo->disks == nullptr || DRAVDiskPathParse(szFirst, &id) != 0) {
            QLIBC_LOG(LOG_DEBUG, "Failed to parse disk path: %s", szFirst);
            return -1;
        }
        if (id.partNum == *pFilter->partition) m = true;
    }
    if (pFilter->resync != nullptr) {
        uint32_t state = pInfo->resync.state;
        // A resync value of 0 asks for arrays at rest, 1 for those with a sync running or pending.
        if (state == DRAV_RAID_SYNC_NONE && *pFilter->resync == 0) return 1;
        if ((state == DRAV_RAID_SYNC_RUNNING || state == DRAV_RAID_SYNC_PENDING) &&
            *pFilter->resync == 1 && (pInfo->level & kResyncLevels) != 0)
            return 1;
    }
    return m ? 1 : 0;
}

}  // namespace

int DRAVRaidListSearch(RAID_LIST *pList, const RAID_SEARCH_FILTER *pFilter, RAID_INFO **ppFound) {
    if (!QLIBC_CHECK_ARG(pFilter != nullptr, "((void *)0) != pFilter")) return -1;
    for (RAID_LIST *p = pList; p != nullptr; p = p->next) {
        if (p->info == nullptr) {
            QLIBC_LOG(LOG_DEBUG, "RAID_INFO is NULL");
            continue;
        }
        // A -1 counts as no match, so one array that cannot be placed does not end the search.
        if (Matches(p->info, pFilter) == 1) {
            if (ppFound != nullptr) *ppFound = p->info;
            return 1;
        }
    }
    return 0;
}
