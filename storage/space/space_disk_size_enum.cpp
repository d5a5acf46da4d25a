/*
 * Measures disks for a space and reads back where the data partitions of an existing space lie.
 * The size function takes the size of each listed disk and derives from the reserved amounts what
 * is usable and what is unallocated. The layout function walks the arrays of a space and records
 * the partition under the first member of each. Both fill a zeroed array, hand it out only when
 * every entry succeeded, and return the number of entries. On failure they return -1 and leave the
 * caller's pointer as it was.
 */
#include "drav_ha.h"
#include "storage/space/space_internal.h"

namespace {

using SizesPtr = qlibc::MallocPtr<SPACE_DISK_SIZE>;
using RangesPtr = qlibc::MallocPtr<SPACE_PART_RANGE>;

// Nodes without an array are left out here just as the layout loop skips them, so the count equals
// the entries that loop has to fill.
int RaidCount(const SPACE_INFO &space) {
    int n = 0;
    for (const RAID_LIST *r = space.pRaidList; r != nullptr; r = r->next) n += r->info != nullptr;
    return n;
}

}  // namespace

int DRAVSpaceDiskSizeEnum(const QLIBSZLIST *pDisks, const int32_t *pVersion,
                          SPACE_DISK_SIZE **ppSizes) {
    // The caller's pointer must be null on entry, so an array it still holds is refused rather
    // than overwritten.
    if (pDisks == nullptr || pDisks->nItem <= 0 || ppSizes == nullptr || *ppSizes != nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const int count = pDisks->nItem;
    SizesPtr sizes(static_cast<SPACE_DISK_SIZE *>(calloc(count, sizeof(SPACE_DISK_SIZE))));
    if (!sizes) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc for disk size, errno=%m");
        return -1;
    }
    const bool ha = DRAVHAIsRunning() == 1;
    for (int i = 0; i < count; ++i) {
        SPACE_DISK_SIZE &d = sizes.get()[i];
        const char *disk = QLIBCSzListGet(pDisks, i);
        qlibc::CopyCut(d.disk, disk);
        if (DRAVDiskSizeGet(disk, &d.size) != 1 || d.size == 0) {
            QLIBC_LOG(LOG_ERR, "failed to get disk '%s' size", disk);
            return -1;
        }
        if (ha) {
            const uint64_t haSize = DRAVHALibGetPartitionSize(disk, 0);
            // The HA size can only lower the figure: 1000 read from the disk and 900 from HA give
            // 900, while 0 or a larger value leaves 1000.
            if (haSize != 0 && haSize < d.size) {
                QLIBC_LOG(LOG_INFO, "Change the ullDiskSize from %llu => %llu.",
                          static_cast<unsigned long long>(d.size),
                          static_cast<unsigned long long>(haSize));
                d.size = haSize;
            }
        }
        // If this request comes to 10 and the next one to 110 on a disk of 1000, usable is 990 and
        // unallocated 890. The version goes only with the request that covers the system area.
        const SPACE_RESERVED_REQ tail = {DRAV_SPACE_RESERVED_REMAINDER, d.size, nullptr};
        const SPACE_RESERVED_REQ all = {DRAV_SPACE_RESERVED_SYSTEM | DRAV_SPACE_RESERVED_REMAINDER,
                                        d.size, pVersion};
        const uint64_t keep = DRAVSpaceDiskReservedSizeGet(&all);
        d.usable = d.size - DRAVSpaceDiskReservedSizeGet(&tail);
        // A disk smaller than the system area has nothing to hand out.
        d.unallocated = d.size > keep ? d.size - keep : 0;
    }
    *ppSizes = sizes.release();
    return count;
}

int DRAVSpaceDiskDataPartitionLayoutGet(const SPACE_INFO *pSpace, SPACE_PART_RANGE **ppRanges) {
    if (pSpace == nullptr || ppRanges == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const int count = RaidCount(*pSpace);
    if (count == 0) {
        QLIBC_LOG(LOG_ERR, "Space '%s' has no RAID", pSpace->szPath);
        return -1;
    }
    RangesPtr ranges(static_cast<SPACE_PART_RANGE *>(calloc(count, sizeof(SPACE_PART_RANGE))));
    if (!ranges) return -1;
    for (const RAID_LIST *r = pSpace->pRaidList; r != nullptr; r = r->next) {
        const RAID_INFO *raid = r->info;
        if (raid == nullptr) continue;
        const char *member = raid->disks != nullptr ? raid->disks->path : "";
        char disk[128];
        const int partNo = DRAVDiskPartitionNumGet(member, disk, sizeof(disk));
        if (partNo <= 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get disk path '%s'", member);
            return -1;
        }
        // Tier n goes to entry n - 5, a primary partition 3 to entry 0; an
        // entry outside the array or taken twice is not a layout of tiers.
        const int entry = partNo >= 5 ? partNo - 5 : (partNo == 3 ? 0 : -1);
        // A size of 0 marks a free entry, as only positive sizes are stored. With two arrays,
        // partitions 5 and 6 fill entries 0 and 1, while 5 and 7 fail because entry 2 is outside.
        // As there are as many arrays as entries, success means that no entry is left empty.
        if (entry < 0 || entry >= count || ranges.get()[entry].size != 0) {
            QLIBC_LOG(LOG_ERR, "Bad partition number: %d", partNo);
            return -1;
        }
        unsigned long long start = 0;
        int type = 0;
        const long long size = RCPartitionConfigs(partNo, disk, &start, &type);
        if (size <= 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get partition '%s' size", member);
            return -1;
        }
        SPACE_PART_RANGE &range = ranges.get()[entry];
        range.partNo = partNo;
        range.start = start;
        range.size = static_cast<uint64_t>(size);
        // The end is inclusive: a start of 2048 and a size of 1000 end at 3047.
        range.end = range.start + range.size - 1;
    }
    *ppRanges = ranges.release();
    return count;
}
