/*
 * Decides whether the disks of a space task may be used, answering 1 for yes and 0 for no or for
 * bad input. SpaceTaskDiskCheck chooses by layout between a check of each disk group against its
 * own array and a check of one disk list against the whole space. Both reject disks in use before
 * they fetch any limits, and the first failed test ends the check.
 */
#include "storage/space/space_internal.h"
#include "storage/storage_errors.h"

// Goes through the groups in list order; one refused group refuses the whole request. Without
// groups there is nothing to refuse and the answer is 1.
int SpaceTaskDiskCheckPerRaid(int task, const SPACE_TASK_REQ *pReq) {
    if (pReq == nullptr || pReq->pSpace == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return 0;
    }
    const SPACE_INFO &space = *pReq->pSpace;
    for (const SPACE_DISK_GROUP *g = pReq->pGroups; g != nullptr; g = g->pNext) {
        if (DRAVSpaceDiskIsInUse(g->pDisks) != 0) {
            QLIBC_LOG(LOG_ERR, "stop repairing space, because 1 of disk is in used.");
            return 0;
        }
        // A group for a new array has no existing array to ask, so its limits come from the level
        // of the first array in the space, or from level 0 when the space lists none.
        if (g->target.isNew) {
            SPACE_DISK_LIMIT limit = {};
            const int level = space.pRaidList != nullptr && space.pRaidList->info != nullptr
                                  ? space.pRaidList->info->level
                                  : 0;
            if (DRAVSpaceRaidDiskLimitGet(level, &limit) < 0 ||
                DRAVSpaceDiskCheckLimit(g->pDisks, &limit) != 0) {
                QLIBC_LOG(LOG_ERR, "disk count is outside the limits of the RAID level.");
                return 0;
            }
            continue;
        }
        RAID_SEARCH_FILTER filter = {};
        filter.path = g->target.szRaidPath;
        filter.mode = DRAV_RAID_SEARCH_ARRAY_PATH;
        RAID_INFO *raid = nullptr;
        // When the search does not give exactly one array for the path, the group is passed over
        // with only the in-use test done.
        if (DRAVRaidListSearch(space.pRaidList, &filter, &raid) != 1 || raid == nullptr) continue;
        SPACE_DISK_LIMIT limit = {};
        // This call also fills the limit that the disk list is held against next, so it must come
        // first.
        if (DRAVSpaceIsRaidCanDo(task, raid, &limit) != 1) {
            QLIBC_LOG(LOG_ERR, "RAID [%s] can NOT be [%d]", raid->path, task);
            return 0;
        }
        if (DRAVSpaceDiskCheckLimit(g->pDisks, &limit) != 0) {
            QLIBC_LOG(LOG_ERR, "disk size or count is not enough.");
            return 0;
        }
    }
    return 1;
}

// Unlike the check by group, this one needs a disk list with at least one entry.
int SpaceTaskDiskCheckWhole(int task, const SPACE_TASK_REQ *pReq) {
    if (pReq == nullptr || pReq->pSpace == nullptr || pReq->pDisks == nullptr ||
        pReq->pDisks->nItem < 1) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return 0;
    }
    if (DRAVSpaceDiskIsInUse(pReq->pDisks) != 0) {
        QLIBC_ERR(drav::storage::kErrDiskInUse);
        QLIBC_LOG(LOG_ERR, "stop expanding space, because 1 of disk is in used.");
        return 0;
    }
    if (DRAVSpaceDiskIsSizeEnoughForAction(task, pReq->pSpace, pReq->pDisks) != 0) {
        QLIBC_LOG(LOG_ERR, "disk size is not enough.");
        return 0;
    }
    SPACE_DISK_LIMIT limit = {};
    // The limit filled in here is what the final check compares the disks with. The refusal
    // records its own error code, so a caller can tell it from a lack of disks.
    if (DRAVSpaceCanDo(task, pReq->pSpace, &limit) < 1)
        return QLIBC_FAIL_AS(drav::storage::kErrCannotDo, 0);
    if (DRAVSpaceDiskCheckLimit(pReq->pDisks, &limit) != 0) {
        QLIBC_LOG(LOG_ERR, "disk count is not enough.");
        return 0;
    }
    return 1;
}

int SpaceTaskDiskCheck(int task, const SPACE_TASK_REQ *pReq) {
    if (pReq == nullptr || pReq->pSpace == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return 0;
    }
    const uint32_t layout = pReq->pSpace->layoutKind;
    // A RAID layout is checked by group only if the request brings groups; otherwise its single
    // disk list is used.
    if ((layout == DRAV_SPACE_LAYOUT_RAID && pReq->pGroups != nullptr) ||
        layout == DRAV_SPACE_LAYOUT_MULTI_RAID)
        return SpaceTaskDiskCheckPerRaid(task, pReq);
    return SpaceTaskDiskCheckWhole(task, pReq);
}
