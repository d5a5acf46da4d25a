/*
 * Turns a plan of disks per partition number into a list of RAID actions for an FXR space; nothing
 * is carried out here. DRAVSpaceRaidActionDecide walks the plan, and TierDecide looks for the
 * array with the node's partition number: without one CreateDecide plans a new array, otherwise a
 * repair, a level change and an expansion may follow one another. Those three take the new disks
 * they use out of the node, so each step sees only what is left and the plan's disk lists are
 * changed by the call.
 */
#include <cerrno>
#include <cstdlib>

#include "storage/space/space_internal.h"

namespace {

using drav::space::ActionPtr;
using drav::space::ListCount;

// The node's partition on one disk pushed onto the action; false when the
// path cannot be made or kept.
bool PushPartition(SPACE_RAID_ACTION *pAction, const char *szDisk, int partNo) {
    char path[64];
    if (DRAVDiskDevicePartitionPathGet(szDisk, partNo, path, sizeof(path)) != 0) return false;
    return QLIBCSzListPush(&pAction->pPartitions, path) >= 0;
}

// A new action on the array's md path and level with the node's size.
ActionPtr NewAction(int action, const char *szMdPath, int level, const SPACE_PARTITION &node) {
    ActionPtr a(DRAVSpaceRaidActionAlloc());
    if (a == nullptr) return a;
    qlibc::CopyCut(a->szMdPath, szMdPath);
    // For an existing array this is the level it has now, not the one a conversion leads to.
    a->level = level;
    a->action = action;
    a->size = node.size;
    return a;
}

// The first disk of the node moved into the action as its partition.
bool TakeFirstDisk(SPACE_RAID_ACTION *pAction, SPACE_PARTITION *pNode) {
    if (!PushPartition(pAction, QLIBCSzListGet(pNode->pDisks, 0), pNode->partNo)) return false;
    (void)QLIBCSzListRemove(pNode->pDisks, 0);
    return true;
}

// Plans the level change of a RAID 1 that gets new disks. One designed disk plus one new disk
// gives TO_RAID1; one plus three gives TO_RAID5 with the first new disk, and the other two stay in
// the node for ExpandDecide. With two designed disks the action is TO_RAID5.
int Raid1Decide(const RAID_INFO &raid, SPACE_PARTITION *pNode, SPACE_RAID_ACTION **ppList) {
    const int disks = ListCount(pNode->pDisks);
    if (raid.level != DRAV_RAID_LEVEL_1 || disks < 1) {
        QLIBC_LOG(LOG_ERR, "Bad parameters: level:%d, number of disk: %d", raid.level, disks);
        return -1;
    }
    ActionPtr a;
    if (raid.raidDisks == 1) {
        a = NewAction(disks == 1 ? DRAV_SPACE_ACTION_TO_RAID1 : DRAV_SPACE_ACTION_TO_RAID5,
                      raid.path, raid.level, *pNode);
        if (a == nullptr || !TakeFirstDisk(a.get(), pNode)) return -1;
    } else if (raid.raidDisks == 2) {
        a = NewAction(DRAV_SPACE_ACTION_TO_RAID5, raid.path, raid.level, *pNode);
        if (a == nullptr) return -1;
        const RAID_DISK *second = raid.disks != nullptr ? raid.disks->next : nullptr;
        // With a second member listed, the action carries that member's partition and not a new
        // disk. A two-disk RAID 1 and one new disk thus give TO_RAID5 with the old partition, and
        // the new disk is still in the node for the expansion.
        if (second != nullptr) {
            char whole[64];
            if (DRAVDiskPartitionNumRemove(second->path, whole, sizeof(whole)) != 0 ||
                !PushPartition(a.get(), whole, pNode->partNo))
                return -1;
        } else if (raid.status == DRAV_RAID_STATUS_DEGRADED) {
            if (!TakeFirstDisk(a.get(), pNode)) return -1;
        } else {
            QLIBC_LOG(LOG_ERR, "illegal designed disk count: %d , only 1 disk has been seen",
                      raid.raidDisks);
            return -1;
        }
    } else {
        QLIBC_LOG(LOG_ERR, "illegal designed disk count: %d ", raid.raidDisks);
        return -1;
    }
    SpaceRaidActionListInsert(ppList, a.release());
    return 0;
}

int ExpandDecide(const RAID_INFO &raid, SPACE_PARTITION *pNode, SPACE_RAID_ACTION **ppList) {
    if (ListCount(pNode->pDisks) < 1) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    ActionPtr a = NewAction(DRAV_SPACE_ACTION_EXPAND, raid.path, raid.level, *pNode);
    if (a == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to search partition number in space RAID: part number = %d ",
                  pNode->partNo);
        return -1;
    }
    for (int i = 0; i < ListCount(pNode->pDisks); ++i)
        if (!PushPartition(a.get(), QLIBCSzListGet(pNode->pDisks, i), pNode->partNo)) return -1;
    QLIBCSzListRemoveAll(pNode->pDisks);
    SpaceRaidActionListInsert(ppList, a.release());
    return 0;
}

int CreateDecide(const SPACE_INFO &space, SPACE_PARTITION *pNode, int *pNewCount,
                 SPACE_RAID_ACTION **ppList) {
    const int minimal = drav::space::FxrMinimalPartitions(space.raidParity);
    if (minimal < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get minimal disk for FXR");
        return -1;
    }
    const int disks = ListCount(pNode->pDisks);
    // Too few disks for the parity is no error: the tier is passed over without an action.
    if (disks < minimal) return 0;
    int level = DRAV_RAID_LEVEL_6;
    // Parity 2 has at least four disks here and keeps RAID 6. Parity 1 gives RAID 1 for two disks
    // and RAID 5 from three on.
    if (space.raidParity == 1) level = disks < 3 ? DRAV_RAID_LEVEL_1 : DRAV_RAID_LEVEL_5;
    // The n-th new array of the plan takes the n-th free name.
    char path[64];
    // Arrays planned earlier do not exist yet, so their names still count as free and have to be
    // skipped. With *pNewCount at 2 the third free name is taken.
    if (!drav::space::UnusedMdPath(*pNewCount + 1, path)) {
        QLIBC_LOG(LOG_ERR, "Failed to get unused RAID Path");
        return -1;
    }
    ActionPtr a = NewAction(DRAV_SPACE_ACTION_CREATE, path, level, *pNode);
    if (a == nullptr) return -1;
    for (int i = 0; i < disks; ++i)
        if (!PushPartition(a.get(), QLIBCSzListGet(pNode->pDisks, i), pNode->partNo)) return -1;
    // Raised only for a finished action, so a skipped tier uses up no name.
    ++*pNewCount;
    SpaceRaidActionListInsert(ppList, a.release());
    return 0;
}

// The actions of one tier of an FXR space.
int TierDecide(const SPACE_INFO &space, SPACE_PARTITION *pNode, int *pNewCount,
               SPACE_RAID_ACTION **ppList) {
    RAID_SEARCH_FILTER filter = {};
    filter.partition = &pNode->partNo;
    RAID_INFO *raid = nullptr;
    const int found = DRAVRaidListSearch(space.pRaidList, &filter, &raid);
    if (found < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to search partition number in space RAID: part number = %d ",
                  pNode->partNo);
        return -1;
    }
    if (found == 0 || raid == nullptr) return CreateDecide(space, pNode, pNewCount, ppList);
    if (raid->status == DRAV_RAID_STATUS_CRASHED) {
        QLIBC_LOG(LOG_ERR, "RAID should not be crashed");
        return -1;
    }
    // A degraded array first gets one new disk as a repair. A degraded RAID 1 with two or more new
    // disks is left out, because the change to RAID 5 below can bring in the replacement: with two
    // designed disks, one member listed and two new disks, one goes to TO_RAID5 and the other to
    // the expansion.
    if (raid->status == DRAV_RAID_STATUS_DEGRADED && ListCount(pNode->pDisks) > 0 &&
        (raid->level != DRAV_RAID_LEVEL_1 || ListCount(pNode->pDisks) <= 1)) {
        ActionPtr a = NewAction(DRAV_SPACE_ACTION_REPAIR, raid->path, raid->level, *pNode);
        if (a == nullptr || !TakeFirstDisk(a.get(), pNode)) return -1;
        SpaceRaidActionListInsert(ppList, a.release());
    }
    if (ListCount(pNode->pDisks) == 0) return 0;
    if (raid->level == DRAV_RAID_LEVEL_1) {
        if (Raid1Decide(*raid, pNode, ppList) != 0) return -1;
        // Counted again, since Raid1Decide may have used up the only new disk.
        return ListCount(pNode->pDisks) > 0 ? ExpandDecide(*raid, pNode, ppList) : 0;
    }
    if (raid->level == DRAV_RAID_LEVEL_5 || raid->level == DRAV_RAID_LEVEL_6)
        return ExpandDecide(*raid, pNode, ppList);
    QLIBC_LOG(LOG_ERR, "FXR RAID should not contains RAID other than RAID 1/5/6");
    return -1;
}

}  // namespace

namespace drav::space {

// The fewest partitions a new array may have: 2 for one redundant disk, 4 for two, and -1 for
// other values.
int FxrMinimalPartitions(uint32_t redundancy, std::source_location where) {
    if (redundancy == 1) return 2;
    if (redundancy == 2) return 4;
    qlibc::LogAt(where, LOG_ERR, "redundant disk count (%d) should be 1 or 2",
                 static_cast<int>(redundancy));
    return -1;
}

bool UnusedMdPath(int n, char (&path)[64]) {
    qlibc::SzListPtr names(QLIBCSzListAlloc(128));
    if (names == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate list, errno=%X", QLIBCErrGet());
        return false;
    }
    if (DRAVSpacePathUnusedGet(DRAV_SPACE_UNUSED_MD, n, qlibc::InOut(names)) != 0) return false;
    if (names->nItem < n) return false;
    qlibc::CopyCut(path, QLIBCSzListGet(names.get(), n - 1));
    return true;
}

}  // namespace drav::space

SPACE_RAID_ACTION *DRAVSpaceRaidActionAlloc(void) {
    // Zeroed, so pNext starts as null and a single action is already a complete list.
    auto *a = static_cast<SPACE_RAID_ACTION *>(calloc(1, sizeof(SPACE_RAID_ACTION)));
    if (a == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc space building object, errno=%m");
        return nullptr;
    }
    a->pPartitions = QLIBCSzListAlloc(128);
    if (a->pPartitions == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc space building device, errno=0x%X", QLIBCErrGet());
        free(a);
        return nullptr;
    }
    return a;
}

void DRAVSpaceRaidActionListFree(SPACE_RAID_ACTION *pList) {
    while (pList != nullptr) {
        SPACE_RAID_ACTION *next = pList->pNext;
        QLIBCSzListFree(pList->pPartitions);
        free(pList);
        pList = next;
    }
}

// The first action stays at the head and later ones go in right behind it: A, B and C inserted in
// turn give A, C, B. A null head pointer or action is ignored.
void SpaceRaidActionListInsert(SPACE_RAID_ACTION **ppHead, SPACE_RAID_ACTION *pAction) {
    if (ppHead == nullptr || pAction == nullptr) return;
    if (*ppHead == nullptr) {
        pAction->pNext = nullptr;
        *ppHead = pAction;
        return;
    }
    pAction->pNext = (*ppHead)->pNext;
    (*ppHead)->pNext = pAction;
}

int DRAVSpaceRaidActionDecide(int task, SPACE_INFO *pSpace, SPACE_PARTITION *pPlan,
                              SPACE_RAID_ACTION **ppList) {
    if (pSpace == nullptr || pPlan == nullptr || ppList == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    switch (pSpace->layoutKind) {
        case DRAV_SPACE_LAYOUT_FXR:
            break;
        case DRAV_SPACE_LAYOUT_RAID:
        case DRAV_SPACE_LAYOUT_MULTI_RAID:
            QLIBC_LOG(LOG_ERR, "Not support customize and Multiple RAID yet");
            return -1;
        case DRAV_SPACE_LAYOUT_PARTITION:
            QLIBC_LOG(LOG_ERR, "Single Disk Space can not decide RAID action");
            return -1;
        case DRAV_SPACE_LAYOUT_EUNIT_RAID:
        case DRAV_SPACE_LAYOUT_EUNIT_GROUP:
            QLIBC_LOG(LOG_ERR, "Not support old EBox RAID yet");
            return -1;
        // Other layouts get no RAID action: success with an empty list.
        default:
            *ppList = nullptr;
            return 0;
    }
    if (task != DRAV_SPACE_TASK_REPAIR && task != DRAV_SPACE_TASK_EXPAND) {
        QLIBC_LOG(LOG_ERR, "Not support task for sysdef RAID: %d", task);
        return -1;
    }
    // Built aside and handed over only when all tiers succeed: after a failure the partial list is
    // freed and *ppList keeps its old value. Disks already taken from the plan are not put back.
    SPACE_RAID_ACTION *list = nullptr;
    int newCount = 0;
    for (SPACE_PARTITION *node = pPlan; node != nullptr; node = node->pNext) {
        if (TierDecide(*pSpace, node, &newCount, &list) != 0) {
            DRAVSpaceRaidActionListFree(list);
            return -1;
        }
    }
    *ppList = list;
    return 0;
}
