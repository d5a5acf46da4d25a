/*
 * Turns a partition plan, a linked list of nodes that each carry disks, a partition number and a
 * size, into partitions on those disks. A primary plan is cleaned and created disk by disk. A tier
 * plan is cleaned first, sparing disks that a space already uses, and then gets its logical
 * partitions node by node. The first failure ends the work, and nothing made before it is rolled
 * back.
 */
#include "drav_storage.h"
#include "storage/space/space_internal.h"

namespace {

constexpr int kLastLogical = 15;

// Cleans each disk right before creating on it, so it does not depend on an earlier
// DRAVSpaceDiskDataPartitionClean.
bool CreatePrimary(const SPACE_PARTITION &node) {
    for (int i = 0; i < node.pDisks->nItem; ++i) {
        const char *disk = QLIBCSzListGet(node.pDisks, i);
        QLIBC_LOG(LOG_INFO, "[Info] Create primary data partition on %s", disk);
        if (DRAVPartitionClean(disk, PARTITION_CLEAN_DATA) != 0 ||
            DRAVPartitionCreate(disk, PARTITION_CREATE_DATA, nullptr) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to create single primary partition of %s", disk);
            return false;
        }
    }
    return true;
}

bool CreateLogical(const SPACE_PARTITION &node, int *pVersion, int type) {
    for (int i = 0; i < node.pDisks->nItem; ++i) {
        const char *disk = QLIBCSzListGet(node.pDisks, i);
        QLIBC_LOG(LOG_INFO, "[Info] Create multiple logical partition on %s, partNo: %d", disk,
                  node.partNo);
        if (DRAVPartitionLogicalCreate(disk, pVersion, node.partNo, node.size, type) != 0) {
            QLIBC_LOG(LOG_ERR,
                      "Failed to create multiple logical partition of %s, partNo: %d, size: %llu",
                      disk, node.partNo, static_cast<unsigned long long>(node.size));
            return false;
        }
    }
    return true;
}

}  // namespace

int DRAVSpaceDiskDataPartitionClean(const SPACE_PARTITION *pPlan) {
    if (pPlan == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // A disk of a space (the one being expanded above all) keeps its data
    // partitions: it only gets the new logical ones behind them.
    drav::SpaceInfoListPtr spaces;
    // Without the list of spaces no disk can be told free, so a failed enumeration stops here
    // before anything is erased.
    if (!drav::space::SpacesOfEveryTypeGet(&spaces)) return -1;
    for (int i = 0; i < pPlan->pDisks->nItem; ++i) {
        const char *disk = QLIBCSzListGet(pPlan->pDisks, i);
        if (drav::space::DiskOfSpaces(spaces.get(), disk)) {
            QLIBC_LOG(LOG_INFO, "[Info] Keep data partition on %s, a disk of a space", disk);
            continue;
        }
        QLIBC_LOG(LOG_INFO, "[Info] Clean data partition on %s", disk);
        if (DRAVPartitionClean(disk, PARTITION_CLEAN_DATA) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to clean data partition of %s", disk);
            return -1;
        }
    }
    return 0;
}

int DRAVSpaceDiskDataPartitionCreate(int kind, const SPACE_PARTITION *pPlan) {
    if (pPlan == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (kind == DRAV_SPACE_PLAN_PRIMARY) {
        for (const SPACE_PARTITION *p = pPlan; p != nullptr; p = p->pNext)
            if (!CreatePrimary(*p)) return -1;
        return 0;
    }
    // A whole-disk plan has no partitions to make, so it counts as done.
    if (kind != DRAV_SPACE_PLAN_TIERS) return 0;
    // The layout version and the partition type are settled once, so that the partitions of all
    // nodes agree.
    int version = 0;
    if (DRAVPartitionLayoutVersionGet(&version) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get partition layout");
        return -1;
    }
    const int type = QLIBCINFOSupportRaid() ? 0xFD : 0x83;
    if (DRAVSpaceDiskDataPartitionClean(pPlan) != 0) return -1;
    // The walk ends at the first node numbered above 15, whatever follows it.
    for (const SPACE_PARTITION *p = pPlan; p != nullptr && p->partNo <= kLastLogical; p = p->pNext)
        if (!CreateLogical(*p, &version, type)) return -1;
    return 0;
}
