/*
 * Plans which partitions to make on which disks when a space is created or grown in tiers.
 * DRAVSpaceTierPlan first lets new disks join the tiers that exist, then CutTiers slices what is
 * left into new ones. The two steps share the unallocated field of the caller's disk entries,
 * which is overwritten on the way. Nodes gather in a local PlanPtr and reach the caller's list
 * only after both steps succeed.
 */
#include <algorithm>
#include <cerrno>
#include <vector>

#include "storage/space/space_internal.h"

namespace {

constexpr uint64_t kCylinder = 16065;  // 255 heads of 63 sectors
// In sectors of 512 bytes 1 GiB is 2097152, so a remainder equal to this value is still too small.
constexpr uint64_t kBelowOneGiB = 2097151;
// Linux numbers the logical partitions of an MBR disk from 5; 1 to 4 are left to primary and
// extended ones.
constexpr int kFirstLogical = 5;

// Whole cylinders, then a multiple of 32, less the reserved sectors; 0 when nothing is left.
uint64_t SizeAlign(uint64_t sectors, uint64_t reserved) {
    // 100000 sectors hold 6 whole cylinders, 96390 sectors, and the multiple of 32 below that is
    // 96384.
    const uint64_t aligned = sectors / kCylinder * kCylinder / 32 * 32;
    return aligned > reserved ? aligned - reserved : 0;
}

using drav::space::PlanPtr;

bool AddDisk(SPACE_PARTITION *pNode, const char *szDisk) {
    return QLIBCSzListPush(&pNode->pDisks, szDisk) >= 0;
}

// New tiers from the unallocated sectors, the space's disks first.
bool CutTiers(int partNo, int redundancy, const std::vector<SPACE_DISK_SIZE *> &all,
              PlanPtr *pPlan) {
    std::vector<SPACE_DISK_SIZE *> work;
    for (SPACE_DISK_SIZE *d : all)
        if (d->unallocated != 0) work.push_back(d);
    // Nothing left to cut is a success: the plan keeps just the nodes it already has.
    if (work.empty()) return true;
    const SPACE_RESERVED_REQ cylinder = {DRAV_SPACE_RESERVED_CYLINDER, 0, nullptr};
    const uint64_t reserved = DRAVSpaceDiskReservedSizeGet(&cylinder);
    // A lone disk with space becomes one tier whatever the redundancy, and the 1 GiB floor is not
    // applied to it.
    if (work.size() == 1) {
        const uint64_t size = SizeAlign(work[0]->unallocated, reserved);
        if (size == 0) {
            QLIBC_LOG(LOG_ERR, "failed to caculate reserved size %llu",
                      static_cast<unsigned long long>(work[0]->unallocated));
            return false;
        }
        SPACE_PARTITION *node = drav::space::PlanAppend(pPlan, partNo, size);
        if (node == nullptr || !AddDisk(node, work[0]->disk)) return false;
        work[0]->unallocated = 0;
        return true;
    }
    if (redundancy != 1 && redundancy != 2) {
        QLIBC_LOG(LOG_ERR, "redundant disk count (%d) should be 1 or 2", redundancy);
        QLIBC_LOG(LOG_ERR, "No redundant disk specified");
        return false;
    }
    // The fewest disks a tier may span: 2 with one redundant disk, 4 with two.
    const size_t minimum = redundancy == 1 ? 2 : 4;
    auto withSpace = [&work] {
        return static_cast<size_t>(
            std::count_if(work.begin(), work.end(), [](auto *d) { return d->unallocated != 0; }));
    };
    // Each round cuts one tier as large as the smallest remainder across all disks that still have
    // space. With one redundant disk and remainders of 10, 10 and 30 million sectors, the first
    // tier spans all three; 0, 0 and 20 million stay, and one disk is too few for a second. The
    // smallest disk drops to 0 each round, so the loop ends.
    while (withSpace() >= minimum) {
        // A remainder below 1 GiB is not worth a tier.
        for (SPACE_DISK_SIZE *d : work)
            if (d->unallocated <= kBelowOneGiB) d->unallocated = 0;
        // Counted again, because dropping small remainders can leave too few disks.
        if (withSpace() < minimum) break;
        uint64_t smallest = 0;
        for (SPACE_DISK_SIZE *d : work)
            if (d->unallocated != 0 && (smallest == 0 || d->unallocated < smallest))
                smallest = d->unallocated;
        if (smallest == 0) break;
        const uint64_t size = SizeAlign(smallest, reserved);
        if (size == 0) {
            QLIBC_LOG(LOG_ERR, "failed to caculate reserved size %llu",
                      static_cast<unsigned long long>(smallest));
            return false;
        }
        SPACE_PARTITION *node = drav::space::PlanAppend(pPlan, partNo, size);
        if (node == nullptr) return false;
        for (SPACE_DISK_SIZE *d : work) {
            if (d->unallocated == 0) continue;
            QLIBC_LOG(LOG_DEBUG, "Free disk: %s (unalloc: %llu, smallest: %llu, cUnallocDisk: %zu)",
                      d->disk, static_cast<unsigned long long>(d->unallocated),
                      static_cast<unsigned long long>(smallest), withSpace());
            if (!AddDisk(node, d->disk)) return false;
            // The whole slice is taken off, not the aligned size, so sectors lost to rounding and
            // the reserve are not offered to the next tier.
            d->unallocated -= smallest;
        }
        QLIBC_LOG(LOG_DEBUG, "[first] partNo: %d, sectors: %llu", partNo,
                  static_cast<unsigned long long>(size));
        ++partNo;
    }
    return true;
}

// Whether a disk's usable sectors reach past the end of a tier.
bool Reaches(const SPACE_DISK_SIZE &d, uint64_t end) {
    // Sectors count from 0, so the last usable one is usable - 1; testing for 0 first keeps the
    // unsigned subtraction from wrapping.
    return d.usable > 0 && d.usable - 1 >= end;
}

// Sectors behind a tier's end: with end 999, a disk of 1500 usable sectors has 500 left and one of
// 1000 has 0.
uint64_t After(const SPACE_DISK_SIZE &d, uint64_t end) {
    return Reaches(d, end) ? d.usable - end - 1 : 0;
}

}  // namespace

namespace drav::space {

// The node returned is still owned by the plan; the caller may fill it but must not free it.
SPACE_PARTITION *PlanAppend(PlanPtr *pPlan, int partNo, uint64_t size) {
    SPACE_PARTITION *node = DRAVSpacePartitionListAlloc();
    if (node == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to allocate for partition list, errno=%X", errno);
        return nullptr;
    }
    node->partNo = partNo;
    node->size = size;
    // The push needs a plain head pointer it can set when the plan is empty, so ownership is lent
    // out and taken back.
    SPACE_PARTITION *head = pPlan->release();
    DRAVSpacePartitionListPush(&head, node);
    pPlan->reset(head);
    return node;
}

}  // namespace drav::space

// The zeroed node has a null pNext, which DRAVSpacePartitionListPush relies on because it does not
// clear that field.
SPACE_PARTITION *DRAVSpacePartitionListAlloc(void) {
    auto *node = static_cast<SPACE_PARTITION *>(calloc(1, sizeof(SPACE_PARTITION)));
    if (node == nullptr) return nullptr;
    node->pDisks = QLIBCSzListAlloc(128);
    if (node->pDisks == nullptr) {
        free(node);
        return nullptr;
    }
    return node;
}

// Leaves pNode's own pNext alone, so a whole chain can be hung on the tail in one call.
void DRAVSpacePartitionListPush(SPACE_PARTITION **ppHead, SPACE_PARTITION *pNode) {
    if (ppHead == nullptr || pNode == nullptr) return;
    SPACE_PARTITION **tail = ppHead;
    while (*tail != nullptr) tail = &(*tail)->pNext;
    *tail = pNode;
}

void DRAVSpacePartitionListFree(SPACE_PARTITION *pPlan) {
    while (pPlan != nullptr) {
        SPACE_PARTITION *next = pPlan->pNext;
        QLIBCSzListFree(pPlan->pDisks);
        free(pPlan);
        pPlan = next;
    }
}

// On failure *ppPlan is untouched, but the unallocated values in the request may already have
// changed. *ppPlan must be null or a valid list, since the new nodes go behind its tail.
int DRAVSpaceTierPlan(const SPACE_TIER_REQ *pReq, SPACE_PARTITION **ppPlan) {
    if (pReq == nullptr || ppPlan == nullptr || pReq->newDiskCount < 0 ||
        pReq->spaceDiskCount < 0 || pReq->tierCount < 0 ||
        (pReq->newDiskCount > 0 && pReq->pNewDisks == nullptr) ||
        (pReq->spaceDiskCount > 0 && pReq->pSpaceDisks == nullptr) ||
        (pReq->tierCount > 0 && pReq->pTiers == nullptr)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    PlanPtr plan;
    // Pointers into the request's arrays, so CutTiers sees the remainders worked out below.
    std::vector<SPACE_DISK_SIZE *> all;
    for (int i = 0; i < pReq->spaceDiskCount; ++i) all.push_back(&pReq->pSpaceDisks[i]);
    for (int i = 0; i < pReq->newDiskCount; ++i) all.push_back(&pReq->pNewDisks[i]);
    int startPartNo = kFirstLogical;
    if (pReq->tierCount > 0) {
        // An existing tier takes every new disk that reaches its end; what
        // lies behind the last tier reached is what is left to cut.
        for (int t = 0; t < pReq->tierCount; ++t) {
            const SPACE_PART_RANGE &tier = pReq->pTiers[t];
            SPACE_PARTITION *node = nullptr;
            for (int i = 0; i < pReq->newDiskCount; ++i) {
                SPACE_DISK_SIZE &d = pReq->pNewDisks[i];
                if (!Reaches(d, tier.end)) {
                    // The last tier decides what is left. With tiers ending at 999 and 1999, a
                    // disk of 1500 usable sectors joins the first, then falls short of the second
                    // and ends with 0.
                    d.unallocated = 0;
                    continue;
                }
                // The node is made at the first disk that fits, so a tier no new disk reaches
                // leaves no entry in the plan.
                if (node == nullptr &&
                    (node = drav::space::PlanAppend(&plan, tier.partNo, tier.size)) == nullptr)
                    return -1;
                if (!AddDisk(node, d.disk)) return -1;
                d.unallocated = After(d, tier.end);
            }
        }
        // The tiers must come in ascending order: this entry alone gives the end of the used area
        // and the number to continue from.
        const SPACE_PART_RANGE &last = pReq->pTiers[pReq->tierCount - 1];
        for (int i = 0; i < pReq->spaceDiskCount; ++i) {
            // The space's own disks are already in the existing tiers, so they get no node there,
            // only a fresh remainder.
            SPACE_DISK_SIZE &d = pReq->pSpaceDisks[i];
            d.unallocated = After(d, last.end);
        }
        startPartNo = last.partNo + 1;
        QLIBC_LOG(LOG_DEBUG, "startPartNo: %d", startPartNo);
    }
    QLIBC_LOG(LOG_DEBUG, "space disk=%d, new disk=%d, cTotalDisk=%zu", pReq->spaceDiskCount,
              pReq->newDiskCount, all.size());
    if (!CutTiers(startPartNo, pReq->redundancy, all, &plan)) return -1;
    SPACE_PARTITION *tiers = plan.release();
    if (tiers != nullptr) DRAVSpacePartitionListPush(ppPlan, tiers);
    return 0;
}

// pRaid is only tested for presence, and only for the group layout. On failure *pKind keeps its
// old value.
int DRAVSpaceDiskDataPartitionTypeGet(int layoutKind, const RAID_INFO *pRaid, int *pKind) {
    if (pKind == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    switch (layoutKind) {
        case DRAV_SPACE_LAYOUT_EUNIT_RAID:
            *pKind = DRAV_SPACE_PLAN_WHOLE;
            return 0;
        case DRAV_SPACE_LAYOUT_EUNIT_GROUP:
            if (pRaid == nullptr) {
                QLIBC_LOG(LOG_ERR,
                          "Failed to decide data partition layout type: errno=no RAID info");
                return -1;
            }
            *pKind = DRAV_SPACE_PLAN_PRIMARY;
            return 0;
        case DRAV_SPACE_LAYOUT_FXR:
            *pKind = DRAV_SPACE_PLAN_TIERS;
            return 0;
        default:
            *pKind = DRAV_SPACE_PLAN_PRIMARY;
            return 0;
    }
}
