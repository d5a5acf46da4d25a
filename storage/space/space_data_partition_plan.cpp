/*
 * Decides how a set of disks is to be partitioned, without writing to them, and lists the device
 * paths that a plan stands for. The request's layout and RAID data give the plan kind, a layout
 * version is read, and then either one simple plan is built from disk sizes or the tier planner is
 * fed with the new disks and, for an existing space, its present ranges and disks. Raw results of
 * the C calls go straight into owning pointers, so each early return frees them. The caller
 * receives the plan only when all steps succeed.
 */
#include "drav_storage.h"
#include "storage/space/space_internal.h"

namespace {

using drav::space::PlanPtr;
using SizesPtr = qlibc::MallocPtr<SPACE_DISK_SIZE>;

// The count doubles as the status: negative means failure, while 0 passes here and is left to the
// callers. The buffer gets its owner before the count is tested, so it is freed on failure too.
bool Sized(const QLIBSZLIST *pDisks, const int32_t *pVersion, SizesPtr *pOut, int *pCount) {
    SPACE_DISK_SIZE *raw = nullptr;
    *pCount = DRAVSpaceDiskSizeEnum(pDisks, pVersion, &raw);
    pOut->reset(raw);
    return *pCount >= 0;
}

// Kinds 1 and 3: a primary partition 3 or the whole disk, per disk for
// levels without redundancy, else one node of the smallest disk.
bool PlanSimple(int kind, const SPACE_PLAN_REQ &req, const int32_t *pVersion, PlanPtr *pPlan) {
    if (req.pLevel == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return false;
    }
    SizesPtr sizes;
    int count = 0;
    if (!Sized(req.pDisks, pVersion, &sizes, &count)) {
        QLIBC_LOG(LOG_ERR, "Failed to enum disk size");
        return false;
    }
    const int partNo = kind == DRAV_SPACE_PLAN_PRIMARY ? 3 : -1;
    // Without redundancy each disk contributes its own full size. For a primary plan, disks with
    // 100 and 300 unallocated become two nodes of 100 and 300; at another level they become one
    // node of 100 that lists both disks.
    if (*req.pLevel == DRAV_RAID_LEVEL_0 || *req.pLevel == DRAV_RAID_LEVEL_LINEAR) {
        for (int i = 0; i < count; ++i) {
            SPACE_PARTITION *node =
                drav::space::PlanAppend(pPlan, partNo, sizes.get()[i].unallocated);
            if (node == nullptr || QLIBCSzListPush(&node->pDisks, sizes.get()[i].disk) < 0)
                return false;
        }
    } else {
        const SPACE_DISK_SIZE *smallest = nullptr;
        for (int i = 0; i < count; ++i) {
            const SPACE_DISK_SIZE &d = sizes.get()[i];
            // A disk with nothing unallocated must not set the common size: of 0, 200 and 500 the
            // choice is 200. If all are 0, no disk is chosen and planning fails.
            if (d.unallocated != 0 &&
                (smallest == nullptr || d.unallocated < smallest->unallocated))
                smallest = &d;
        }
        if (smallest == nullptr) {
            QLIBC_LOG(LOG_ERR, "failed to get smallest size of disks");
            return false;
        }
        // The disk is chosen by unallocated space for both kinds, but a whole-disk plan records
        // that disk's full size.
        SPACE_PARTITION *node = drav::space::PlanAppend(
            pPlan, partNo,
            kind == DRAV_SPACE_PLAN_PRIMARY ? smallest->unallocated : smallest->size);
        if (node == nullptr) return false;
        for (int i = 0; i < count; ++i)
            if (QLIBCSzListPush(&node->pDisks, sizes.get()[i].disk) < 0) return false;
    }
    // An empty size list adds no node in the per-disk branch, and this is where that case turns
    // into an error.
    if (!*pPlan) {
        QLIBC_LOG(LOG_ERR, "null partlist");
        return false;
    }
    return true;
}

bool CutInto(const SPACE_TIER_REQ &tiers, PlanPtr *pPlan) {
    // The planner may replace the list head, so ownership is lifted for the call and whatever
    // pointer it leaves is taken back, on failure as well.
    SPACE_PARTITION *plan = pPlan->release();
    const int rc = DRAVSpaceTierPlan(&tiers, &plan);
    pPlan->reset(plan);
    return rc == 0;
}

bool PlanTiers(const SPACE_PLAN_REQ &req, const int32_t *pVersion, PlanPtr *pPlan) {
    SizesPtr fresh;
    int freshCount = 0;
    // The request's redundancy counts only for a new space; an existing one overrides it below
    // with its own parity.
    SPACE_TIER_REQ tiers = {req.redundancy, nullptr, 0, nullptr, 0, nullptr, 0};
    if (req.pSpace == nullptr) {
        if (!Sized(req.pDisks, pVersion, &fresh, &freshCount)) {
            QLIBC_LOG(LOG_ERR, "Failed to enum disk size: %d", freshCount);
            return false;
        }
        tiers.pNewDisks = fresh.get();
        tiers.newDiskCount = freshCount;
        if (CutInto(tiers, pPlan)) return true;
        QLIBC_LOG(LOG_ERR, "Failed to decide logical partition from free space, disk count=%d",
                  freshCount);
        return false;
    }
    const SPACE_INFO &space = *req.pSpace;
    tiers.redundancy = static_cast<int32_t>(space.raidParity);
    // For an existing space the new cut has to take account of the tiers it already has, so their
    // ranges are fetched first; a negative tier count is a failure.
    SPACE_PART_RANGE *rawRanges = nullptr;
    const int tierCount = DRAVSpaceDiskDataPartitionLayoutGet(&space, &rawRanges);
    qlibc::MallocPtr<SPACE_PART_RANGE> ranges(rawRanges);
    if (tierCount < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get partition layout of '%s'", space.szPath);
        return false;
    }
    if (!Sized(req.pDisks, pVersion, &fresh, &freshCount)) {
        QLIBC_LOG(LOG_ERR, "Failed to enum disk size");
        return false;
    }
    qlibc::SzListPtr own;
    if (!drav::space::SpaceDisksGet(space, &own)) {
        QLIBC_LOG(LOG_ERR, "Failed to enum disk of space '%s'", space.szPath);
        return false;
    }
    SizesPtr ownSizes;
    int ownCount = 0;
    // A space may report no disks of its own. Sizing is then skipped, and the planner gets a null
    // array with a count of 0.
    if (own.get()->nItem > 0 && !Sized(own.get(), pVersion, &ownSizes, &ownCount)) {
        QLIBC_LOG(LOG_ERR, "Failed to enum disk size");
        return false;
    }
    // The request only borrows these arrays; their owners are locals of this function and outlive
    // the call to CutInto.
    tiers.pTiers = ranges.get();
    tiers.tierCount = tierCount;
    tiers.pSpaceDisks = ownSizes.get();
    tiers.spaceDiskCount = ownCount;
    tiers.pNewDisks = fresh.get();
    tiers.newDiskCount = freshCount;
    if (CutInto(tiers, pPlan)) return true;
    QLIBC_LOG(LOG_ERR, "Failed to decide logical partition from unallocated space, disk count=%d",
              freshCount + ownCount);
    return false;
}

}  // namespace

// Both outputs are written only on success, and the plan then belongs to the caller. A failure
// leaves them as they were.
int DRAVSpaceDiskDataPartitionPlan(const SPACE_PLAN_REQ *pReq, SPACE_PARTITION **ppPlan,
                                   int *pKind) {
    if (pReq == nullptr || pReq->pDisks == nullptr || pReq->pDisks->nItem <= 0 ||
        ppPlan == nullptr || pKind == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    int kind = 0;
    if (DRAVSpaceDiskDataPartitionTypeGet(pReq->layoutKind, pReq->pRaid, &kind) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get disk data partition type");
        return -1;
    }
    int version = 0;
    // The version comes from the given disks when fDisksLayout is set, otherwise from the call
    // that takes no disks.
    const int rc = pReq->fDisksLayout != 0 ? DRAVPartitionLayoutGetByDisk(pReq->pDisks, &version)
                                           : DRAVPartitionLayoutVersionGet(&version);
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get layout partition, errno=0x%X", QLIBCErrGet());
        return -1;
    }
    const int32_t v = version;
    PlanPtr plan;
    // A kind that matches neither branch leaves this false and ends as a planning failure.
    bool ok = false;
    if (kind == DRAV_SPACE_PLAN_PRIMARY || kind == DRAV_SPACE_PLAN_WHOLE)
        ok = PlanSimple(kind, *pReq, &v, &plan);
    else if (kind == DRAV_SPACE_PLAN_TIERS)
        ok = PlanTiers(*pReq, &v, &plan);
    if (!ok) {
        QLIBC_LOG(LOG_ERR, "failed to decide partition layout: %d", kind);
        return -1;
    }
    *ppPlan = plan.release();
    *pKind = kind;
    return 0;
}

// Appends to a list that must already exist, in node order and, within a node, in disk order.
// Paths added before a failure stay in it.
int DRAVSpacePartitionDump2List(const SPACE_PARTITION *pPlan, QLIBSZLIST **ppList) {
    if (pPlan == nullptr || ppList == nullptr || *ppList == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    for (const SPACE_PARTITION *p = pPlan; p != nullptr; p = p->pNext) {
        for (int i = 0; i < p->pDisks->nItem; ++i) {
            const char *disk = QLIBCSzListGet(p->pDisks, i);
            char path[16];
            // Number -1 marks a whole-disk node, whose path is the disk's own; other numbers are
            // turned into a partition path.
            if (p->partNo == -1)
                qlibc::CopyCut(path, disk);
            else if (DRAVDiskDevicePartitionPathGet(disk, p->partNo, path, sizeof(path)) != 0)
                return -1;
            if (QLIBCSzListPush(ppList, path) < 0) return -1;
        }
    }
    return 0;
}
