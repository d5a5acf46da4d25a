/*
 * Handles /dev/md0 and /dev/md1 as a pair, the root and swap arrays of the system.
 * DRAVRaidSystemGet loads the pair, the two status calls judge a disk by it, and
 * DRAVRaidSystemFree releases it. The status calls refuse a pair with either side null.
 * DRAVRaidSystemAdd works on the device paths directly and needs no loaded pair.
 */
#include "storage/raid/raid_internal.h"

int DRAVRaidSystemGet(RAID_SYSTEM *pPair) {
    if (pPair == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Cleared first, because a failure on the first array frees both sides, including the one not
    // loaded yet.
    pPair->root = nullptr;
    pPair->swap = nullptr;
    struct {
        const char *path;
        RAID_INFO **slot;
    } const arrays[] = {{"/dev/md0", &pPair->root}, {"/dev/md1", &pPair->swap}};
    for (const auto &a : arrays) {
        // Anything but 1 is a failure, a missing array included, so the caller gets both arrays or
        // two null pointers.
        if (DRAVRaidInfoGet(a.path, a.slot) != 1) {
            QLIBC_LOG(LOG_DEBUG, "Failed to get information of %s, errno=0x%X.", a.path,
                      QLIBCErrGet());
            DRAVRaidSystemFree(pPair);
            return QLIBC_FAIL(QLIBC_E_SYSCALL);
        }
    }
    return 0;
}

void DRAVRaidSystemFree(RAID_SYSTEM *pPair) {
    if (pPair == nullptr) return;
    DRAVRaidInfoFree(pPair->root);
    DRAVRaidInfoFree(pPair->swap);
    // Clearing the pointers keeps a second call on the same pair from freeing the same info again.
    pPair->root = nullptr;
    pPair->swap = nullptr;
}

int DRAVRaidSystemAdd(const char *szDisk) {
    if (szDisk == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    char part[128];
    if (DRAVDiskDevicePartitionPathGet(szDisk, 1, part, sizeof(part)) != 0 ||
        DRAVRaidAdd("/dev/md0", part) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to add %s into /dev/md0", part);
        return -1;
    }
    // Partition 1 goes to the root array, and partition 2 to swap only for a disk assigned there.
    // If the swap step fails, the disk stays in /dev/md0.
    if (DRAVDiskIsAssignedToSwap(szDisk) > 0) {
        if (DRAVDiskDevicePartitionPathGet(szDisk, 2, part, sizeof(part)) != 0 ||
            DRAVRaidAdd("/dev/md1", part) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to add %s into /dev/md1", part);
            return -1;
        }
    }
    return 0;
}

int DRAVRaidSystemDiskStatusDetailGet(const RAID_SYSTEM *pPair, const char *szDisk, int *pRoot,
                                      int *pSwap) {
    if (pPair == nullptr || pPair->root == nullptr || pPair->swap == nullptr || szDisk == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    char whole[128];
    // The partition number is stripped so that the search below is given the whole disk, whichever
    // form the caller passed.
    if (DRAVDiskPartitionNumRemove(szDisk, whole, sizeof(whole)) != 0)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    struct {
        RAID_INFO *info;
        int *state;
        const char *failure;
    } const arrays[] = {{pPair->root, pRoot, "Fail to check root RAID"},
                        {pPair->swap, pSwap, "Fail to check swap RAID"}};
    bool member = false;
    for (const auto &a : arrays) {
        RAID_DISK *found = nullptr;
        int rc = DRAVRaidDiskListSearch(a.info->disks, whole, &found);
        if (rc < 0) {
            QLIBC_LOG(LOG_ERR, "%s", a.failure);
            return -1;
        }
        // A disk that is not found is an ordinary answer here; being in either array is enough for
        // a return of 1.
        int state = rc > 0 && found != nullptr ? found->state : DRAV_RAID_DISK_NOT_MEMBER;
        member = member || state != DRAV_RAID_DISK_NOT_MEMBER;
        // Either output may be null. Root's state is stored before swap is searched, so it can be
        // set even when the call then returns -1.
        if (a.state != nullptr) *a.state = state;
    }
    return member ? 1 : 0;
}

int DRAVRaidSystemDiskStatusGet(const RAID_SYSTEM *pPair, const char *szDisk, int *pState) {
    if (pPair == nullptr || pPair->root == nullptr || pPair->swap == nullptr || szDisk == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    int root = 1, swap = 1;
    int rc = DRAVRaidSystemDiskStatusDetailGet(pPair, szDisk, &root, &swap);
    if (rc < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to get system disk detail status");
        return -1;
    }
    if (rc == 0) {
        if (pState != nullptr) *pState = DRAV_RAID_DISK_NOT_MEMBER;
        return 0;
    }
    int assigned = DRAVDiskIsAssignedToSwap(szDisk);
    // The caller may ask about membership alone; the verdict is then not worked out.
    if (pState == nullptr) return 1;
    auto good = [](int s) {
        return s != DRAV_RAID_DISK_NOT_MEMBER && s != DRAV_RAID_DISK_FAULTY &&
               s != DRAV_RAID_DISK_ERROR;
    };
    // Root must be good, and swap must match the assignment: good if assigned, absent if not. A
    // disk in root only is intact (1) when assigned is 0 and not intact (2) when it is 1. A
    // negative assigned matches neither case and also gives 2.
    bool intact = good(root) && ((assigned > 0 && good(swap)) ||
                                 (assigned == 0 && swap == DRAV_RAID_DISK_NOT_MEMBER));
    *pState = intact ? 1 : 2;
    return 1;
}
