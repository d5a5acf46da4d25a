/*
 * Decides whether a task such as a repair or an expansion may run on a space or on a single array,
 * and how many disks it would take. DRAVSpaceCanDo picks a rule set by layout, which checks the
 * space's flags and, where the arrays matter, asks DRAVSpaceIsRaidCanDo about them one by one.
 * That function turns busy arrays away before it applies the task's own rule. At space level the
 * caller's limit is written only along with a yes, and some tasks answer yes without writing it.
 */
#include "storage/space/space_internal.h"

#include <algorithm>

namespace {

constexpr int32_t kAny = DRAV_SPACE_DISKS_ANY;

bool LevelIn(const RAID_INFO &raid, int levels) {
    // Levels are tested as bits, so several can be joined into one mask.
    return (raid.level & levels) != 0;
}

// A resync, a member in error or being recovered, or (for anything but a
// repair) a degraded array keeps every task off the array.
bool ArrayBusy(int task, const RAID_INFO &raid) {
    if (raid.resync.state != DRAV_RAID_SYNC_NONE) return true;
    for (const RAID_DISK *d = raid.disks; d != nullptr; d = d->next)
        if ((d->state & (DRAV_RAID_DISK_ERROR | DRAV_RAID_DISK_RECOVERING)) != 0) return true;
    return task != DRAV_SPACE_TASK_REPAIR && raid.status == DRAV_RAID_STATUS_DEGRADED;
}

int MembersIn(const RAID_INFO &raid, int state) {
    return raid.disks != nullptr ? DRAVRaidDiskCount(raid.disks, state) : 0;
}

// The task's rule for one array: whether it is allowed, with the limit it reached.
bool ArrayAllows(int task, const RAID_INFO &raid, SPACE_DISK_LIMIT *pOut) {
    const bool normal = raid.status == DRAV_RAID_STATUS_NORMAL;
    const bool mirror = raid.level == DRAV_RAID_LEVEL_1;
    // Returns true so that it can close a chain of conditions: the limit is set only when
    // everything before it held.
    auto allow = [pOut](int32_t max, int32_t min) {
        pOut->maxDisks = max;
        pOut->minDisks = min;
        return true;
    };
    switch (task) {
        case DRAV_SPACE_TASK_REPAIR: {
            // With raidDisks 4 and 2 members in sync, 2 are missing, so the repair takes 1 to 2
            // disks.
            const int missing = raid.raidDisks - MembersIn(raid, DRAV_RAID_DISK_IN_SYNC);
            return raid.status == DRAV_RAID_STATUS_DEGRADED && missing > 0 && allow(missing, 1);
        }
        case DRAV_SPACE_TASK_EXPAND:
            return LevelIn(raid, DRAV_RAID_LEVEL_5 | DRAV_RAID_LEVEL_6 | DRAV_RAID_LEVEL_LINEAR) &&
                   normal && allow(kAny, 1);
        case DRAV_SPACE_TASK_HEALTHY:
            // A level of 0 has no bits set and would pass the mask test, so it is ruled out by
            // itself.
            return raid.level != 0 &&
                   !LevelIn(raid,
                            DRAV_RAID_LEVEL_0 | DRAV_RAID_LEVEL_10 | DRAV_RAID_LEVEL_LINEAR) &&
                   normal && allow(0, 0);
        case DRAV_SPACE_TASK_TO_RAID1:
            // One disk plus at most 3 gives 4, the most that DRAVSpaceRaidDiskLimitGet names for a
            // mirror.
            return mirror && raid.raidDisks == 1 && allow(3, 1);
        case DRAV_SPACE_TASK_TO_RAID5:
            // RAID 5 needs three disks: a mirror of one must gain 2, a mirror of two must gain 1,
            // and a larger one needs none.
            return mirror && allow(kAny, raid.raidDisks <= 2 ? 3 - raid.raidDisks : 0);
        case DRAV_SPACE_TASK_RAID5:
            // Without a spare at least one disk must be added; with one, none is required.
            return raid.level == DRAV_RAID_LEVEL_5 &&
                   allow(kAny, MembersIn(raid, DRAV_RAID_DISK_SPARE) == 0 ? 1 : 0);
        case DRAV_SPACE_TASK_MIRROR:
            // The mirror may grow to four disks: two members allow 2 more, three allow 1, and four
            // are refused.
            return mirror && raid.raidDisks >= 2 && 4 - raid.raidDisks > 0 &&
                   allow(4 - raid.raidDisks, 1);
        case DRAV_SPACE_TASK_SPARE:
            // A mirror asks for at least as many disks as bring it to four, so one with two
            // members needs 2.
            if (mirror) return allow(kAny, 4 - raid.raidDisks);
            return raid.level == DRAV_RAID_LEVEL_5 && raid.spareDisks == 0 && allow(1, 1);
        case DRAV_SPACE_TASK_PARITY:
            return LevelIn(raid, DRAV_RAID_LEVEL_5 | DRAV_RAID_LEVEL_6) && normal && allow(0, 0);
        default:
            QLIBC_LOG(LOG_ERR, "Bad parameters: task: %d", task);
            return false;
    }
}

// The first array of the space that allows the task, its limit into pLimit.
bool FirstArrayAllows(int task, const SPACE_INFO &space, SPACE_DISK_LIMIT *pLimit) {
    for (const RAID_LIST *n = space.pRaidList; n != nullptr; n = n->next) {
        SPACE_DISK_LIMIT limit = {};
        // An array that refuses does not decide for the space; the search goes on to the next.
        if (n->info == nullptr || DRAVSpaceIsRaidCanDo(task, n->info, &limit) != 1) continue;
        if (pLimit != nullptr) *pLimit = limit;
        return true;
    }
    return false;
}

// Looks at the first node only, so the loops still check each later node for a missing array.
bool HasArrays(const SPACE_INFO &space) {
    return space.pRaidList != nullptr && space.pRaidList->info != nullptr;
}

void Fill(SPACE_DISK_LIMIT *pLimit, int32_t max, int32_t min, uint64_t memberSize = 0) {
    if (pLimit != nullptr) *pLimit = {max, min, memberSize};
}

int CanDoFxr(int task, const SPACE_INFO &space, SPACE_DISK_LIMIT *pLimit) {
    if (DRAVSpaceIsUnavailable(&space) == 1 || !HasArrays(space)) return 0;
    int missing = 0;
    for (const RAID_LIST *n = space.pRaidList; n != nullptr; n = n->next)
        if (n->info != nullptr)
            missing = std::max(missing, n->info->raidDisks - n->info->activeDisks);
    switch (task) {
        case DRAV_SPACE_TASK_ANY:
            return 1;
        case DRAV_SPACE_TASK_REPAIR:
            // Only the degraded bit is tested, so a repair is allowed even when other flags are
            // set beside it.
            if ((space.statusFlags & DRAV_SPACE_FLAG_DEGRADED) == 0) return 0;
            Fill(pLimit, missing, 1);
            return 1;
        case DRAV_SPACE_TASK_EXPAND:
            if (space.statusFlags != 0) return 0;
            Fill(pLimit, kAny, 1);
            return 1;
        case DRAV_SPACE_TASK_PARITY:
            // No limit is passed on, so the caller's stays untouched for this task.
            return space.statusFlags == 0 && FirstArrayAllows(task, space, nullptr) ? 1 : 0;
        default:
            return 0;
    }
}

// The old expansion-unit layout 5: the arrays' answers are summed up, not chosen.
int CanDoEunitGroup(int task, const SPACE_INFO &space, SPACE_DISK_LIMIT *pLimit) {
    if (!HasArrays(space)) return 0;
    if (task == DRAV_SPACE_TASK_EXPAND || task == DRAV_SPACE_TASK_HEALTHY) {
        if (space.statusFlags != 0) return 0;
    } else if (task != DRAV_SPACE_TASK_REPAIR || DRAVSpaceIsUnavailable(&space) == 1) {
        return 0;
    }
    int32_t repairs = 0;
    // A disk must fit whichever array it goes to: the largest member size.
    uint64_t memberSize = 0;
    bool any = false;
    for (const RAID_LIST *n = space.pRaidList; n != nullptr; n = n->next) {
        SPACE_DISK_LIMIT limit = {};
        if (n->info == nullptr || DRAVSpaceIsRaidCanDo(task, n->info, &limit) != 1) continue;
        any = true;
        // Each array needs its own disks, so arrays lacking 1 and 2 give a maximum of 3.
        repairs += limit.maxDisks;
        memberSize = std::max(memberSize, limit.memberSize);
        // For expansion and the healthy task one willing array is enough, and its member size
        // alone is used.
        if (task != DRAV_SPACE_TASK_REPAIR) break;
    }
    if (!any) return 0;
    if (task == DRAV_SPACE_TASK_EXPAND) Fill(pLimit, kAny, 1, memberSize);
    if (task == DRAV_SPACE_TASK_HEALTHY) Fill(pLimit, kAny, kAny, memberSize);
    if (task == DRAV_SPACE_TASK_REPAIR) Fill(pLimit, repairs, 1, memberSize);
    return 1;
}

int CanDoArrays(int task, const SPACE_INFO &space, SPACE_DISK_LIMIT *pLimit) {
    if (!HasArrays(space) || DRAVSpaceIsUnavailable(&space) == 1) return 0;
    // The flags are compared for equality below: a repair needs the degraded flag and no other,
    // while other tasks need no flag at all.
    const uint32_t wanted = task == DRAV_SPACE_TASK_REPAIR ? DRAV_SPACE_FLAG_DEGRADED : 0;
    if (space.layoutKind == DRAV_SPACE_LAYOUT_MULTI_RAID) {
        if (task != DRAV_SPACE_TASK_REPAIR && task != DRAV_SPACE_TASK_EXPAND &&
            task != DRAV_SPACE_TASK_PARITY && task != DRAV_SPACE_TASK_HEALTHY)
            return 0;
        // The healthy task skips the flags of the space here, but the array that answers must
        // still have normal status.
        if (task != DRAV_SPACE_TASK_HEALTHY && space.statusFlags != wanted) return 0;
    } else if (space.statusFlags != wanted) {
        return 0;
    }
    return FirstArrayAllows(task, space, pLimit) ? 1 : 0;
}

}  // namespace

int DRAVSpaceIsRaidCanDo(int task, const RAID_INFO *pRaid, SPACE_DISK_LIMIT *pLimit) {
    // A missing or busy array leaves pLimit untouched. A refusal by the task's rule does write it,
    // with both disk counts 0 and the member size filled in.
    if (pRaid == nullptr || ArrayBusy(task, *pRaid)) return 0;
    SPACE_DISK_LIMIT limit = {};
    const bool allowed = ArrayAllows(task, *pRaid, &limit);
    if (pLimit != nullptr) {
        limit.memberSize = pRaid->componentSize;
        *pLimit = limit;
    }
    return allowed ? 1 : 0;
}

int DRAVSpaceRaidDiskLimitGet(int level, SPACE_DISK_LIMIT *pLimit) {
    // An unknown level keeps the maximum of -1 that levels 0, linear, 5, 6 and 10 also return; its
    // minimum of 0 sets it apart.
    SPACE_DISK_LIMIT limit = {-1, 0, 0};
    switch (level) {
        case DRAV_RAID_LEVEL_0:
        case DRAV_RAID_LEVEL_LINEAR:
            limit.minDisks = 2;
            break;
        case DRAV_RAID_LEVEL_1:
            limit = {4, 1, 0};
            break;
        case DRAV_RAID_LEVEL_5:
            limit.minDisks = 3;
            break;
        case DRAV_RAID_LEVEL_6:
        case DRAV_RAID_LEVEL_10:
            limit.minDisks = 4;
            break;
        default:
            break;
    }
    if (pLimit != nullptr) *pLimit = limit;
    return limit.maxDisks;
}

// Returns 1 for allowed, 0 for refused and -1 for a null space, so a plain truth test would take
// the error for a yes.
int DRAVSpaceCanDo(int task, const SPACE_INFO *pSpace, SPACE_DISK_LIMIT *pLimit) {
    if (pSpace == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters for task: %d", task);
        return -1;
    }
    switch (pSpace->layoutKind) {
        case DRAV_SPACE_LAYOUT_FXR:
            return CanDoFxr(task, *pSpace, pLimit);
        case DRAV_SPACE_LAYOUT_RAID:
        case DRAV_SPACE_LAYOUT_EUNIT_RAID:
        case DRAV_SPACE_LAYOUT_MULTI_RAID:
            return CanDoArrays(task, *pSpace, pLimit);
        case DRAV_SPACE_LAYOUT_EUNIT_GROUP:
            return CanDoEunitGroup(task, *pSpace, pLimit);
        default:
            return 0;
    }
}
