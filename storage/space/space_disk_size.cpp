/*
 * Works out how much of a disk is reserved and how small a disk a space can still accept. Reserved
 * sizes are in sectors and minimum sizes in bytes, so every sum that crosses over goes through
 * kSector. The minimum depends on the layout: an FXR space is measured by where its highest data
 * partition ends, other arrays by their member size plus metadata and the system area. A minimum
 * of 0 means that none was found or applies.
 */
#include <string>

#include "disk/partition/partition_internal.h"
#include "drav_storage.h"
#include "storage/space/space_internal.h"

namespace {

constexpr uint64_t kSector = 512;
constexpr uint64_t kCylinderAllowance = 16096;
// The gap an SSD cache keeps before its array, in sectors.
constexpr uint64_t kCacheGap = 256;

// The partition number and whole disk of an array's first member; false when none parses.
bool FirstMember(const RAID_INFO &raid, int *pPart, char *szDisk, int cbDisk) {
    if (raid.disks == nullptr) return false;
    *pPart = DRAVDiskPartitionNumGet(raid.disks->path, szDisk, cbDisk);
    return *pPart > 0;
}

// Members are partitions, so each path is split into number and disk before the comparison:
// "/dev/sda3" lies on "/dev/sda". Members that do not split are passed over.
bool HasMemberOn(const RAID_INFO &raid, const char *szDisk) {
    for (const RAID_DISK *d = raid.disks; d != nullptr; d = d->next) {
        char disk[128];
        if (DRAVDiskPartitionNumGet(d->path, disk, sizeof(disk)) > 0 && strcmp(disk, szDisk) == 0)
            return true;
    }
    return false;
}

// The disk a degraded space is measured by: a faulty member of its first
// degraded array, else a disk of the space that the array lost but whose
// superblock still names it. Empty when there is none.
std::string ReferenceDisk(const SPACE_INFO &space) {
    RAID_INFO *degraded = nullptr;
    for (const RAID_LIST *n = space.pRaidList; n != nullptr && degraded == nullptr; n = n->next)
        if (n->info != nullptr && n->info->status == DRAV_RAID_STATUS_DEGRADED) degraded = n->info;
    if (degraded == nullptr) return {};
    char disk[128];
    // A faulty member is still listed by its array, which makes it the most direct answer; the
    // superblock search below is needed only once the member has dropped out.
    for (const RAID_DISK *d = degraded->disks; d != nullptr; d = d->next)
        if ((d->state & DRAV_RAID_DISK_FAULTY) != 0 &&
            DRAVDiskPartitionNumGet(d->path, disk, sizeof(disk)) > 0)
            return disk;
    // The number is taken from the array's first listed member and then probed on the candidates,
    // which relies on members of one array sharing a partition number.
    int part = 0;
    if (!FirstMember(*degraded, &part, disk, sizeof(disk))) return {};
    qlibc::SzListPtr disks;
    if (!drav::space::SpaceDisksGet(space, &disks)) return {};
    for (int i = 0; i < disks.get()->nItem; ++i) {
        // Two conditions must hold: the disk is not a current member, and its superblock still
        // names this array.
        const char *candidate = QLIBCSzListGet(disks.get(), i);
        if (!HasMemberOn(*degraded, candidate) &&
            DRAVRaidIsDiskBelongTo(degraded, part, candidate) == 1)
            return candidate;
    }
    return {};
}

// The end (bytes) of the highest data partition of an FXR space; 0 when it cannot be read.
uint64_t FxrMinimal(const SPACE_INFO &space) {
    if (space.pRaidList == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return 0;
    }
    // A replacement only has to hold what the lost disk held. With arrays on partitions 5, 6 and 7
    // and a faulty disk that is a member of 5 and 6 alone, the measure is the end of partition 6;
    // in a healthy space it would be 7.
    const bool degraded = (space.statusFlags & DRAV_SPACE_FLAG_DEGRADED) != 0;
    const std::string reference = degraded ? ReferenceDisk(space) : std::string();
    int maxPart = -1;
    char maxDisk[128] = "";
    for (const RAID_LIST *n = space.pRaidList; n != nullptr; n = n->next) {
        const RAID_INFO *raid = n->info;
        if (raid == nullptr) continue;
        if (degraded && !reference.empty() && !HasMemberOn(*raid, reference.c_str())) continue;
        // When no reference disk is found, only the degraded arrays are measured.
        if (degraded && reference.empty() && raid->status != DRAV_RAID_STATUS_DEGRADED) continue;
        int part = 0;
        char disk[128];
        if (!FirstMember(*raid, &part, disk, sizeof(disk))) {
            QLIBC_LOG(LOG_ERR, "Bad disk path [%s]",
                      raid->disks != nullptr ? raid->disks->path : "");
            continue;
        }
        // The disk is remembered together with the number, because the partition is read from that
        // very disk afterwards.
        if (part > maxPart) {
            maxPart = part;
            qlibc::CopyCut(maxDisk, disk);
        }
    }
    if (maxPart < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get max partition num of space [%s], maxPartNo=%d",
                  space.szPath, maxPart);
        return 0;
    }
    unsigned long long start = 0;
    int type = 0;
    const long long size = RCPartitionConfigs(maxPart, maxDisk, &start, &type);
    // The size doubles as the status, so it stays signed until the negative case has been ruled
    // out.
    if (size < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get partition info of [%s%d]", maxDisk, maxPart);
        return 0;
    }
    // Start plus length gives the end, so all space before the partition is included: start 1000
    // and size 500 give 1500 sectors, or 768000 bytes.
    return (start + static_cast<uint64_t>(size)) * kSector;
}

}  // namespace

// Adds up the parts that the flags ask for, in sectors. An unreadable layout version makes the
// whole result 0.
uint64_t DRAVSpaceDiskReservedSizeGet(const SPACE_RESERVED_REQ *pReq) {
    if (pReq == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return 0;
    }
    uint64_t reserved = 0;
    if ((pReq->flags & DRAV_SPACE_RESERVED_SYSTEM) != 0) {
        int version = 0;
        // A version given by the caller takes precedence; the system's is read only when there is
        // none.
        if (pReq->version != nullptr) {
            version = *pReq->version;
        } else if (DRAVPartitionLayoutVersionGet(&version) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get layout partition, errno=0x%X", QLIBCErrGet());
            return 0;
        }
        reserved += drav::partition::ReservedSectors(version);
    }
    if ((pReq->flags & DRAV_SPACE_RESERVED_CYLINDER) != 0) reserved += kCylinderAllowance;
    if ((pReq->flags & DRAV_SPACE_RESERVED_REMAINDER) != 0) {
        // The remainder is what exceeds a multiple of 32: a size of 1000 adds 8. A size of 0 is
        // logged, and the other parts still count.
        if (pReq->diskSize == 0)
            QLIBC_LOG(LOG_ERR, "Bad parameters");
        else
            reserved += pReq->diskSize % 32;
    }
    return reserved;
}

// Success with a size of 0 is a valid outcome here: it covers layouts without a minimum as well as
// spaces where no usable array was found.
int DRAVSpaceMinimalDiskSizeGet(const SPACE_MINIMAL_REQ *pReq, uint64_t *pSize) {
    if (pReq == nullptr || pReq->pSpace == nullptr || pSize == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    const SPACE_INFO &space = *pReq->pSpace;
    *pSize = 0;
    // A cache is measured by its first array alone, before the layout is looked at.
    if (space.type == DRAV_SPACE_TYPE_SSD_CACHE) {
        const RAID_INFO *raid = space.pRaidList != nullptr ? space.pRaidList->info : nullptr;
        if (raid == nullptr) {
            QLIBC_ERR(QLIBC_E_PARAM);
            return 0;
        }
        // Counted in bytes, as the caller compares bytes.
        *pSize = raid->componentSize + kCacheGap * kSector + DRAVRaidMetaReservedGet(raid);
        return 0;
    }
    // The range test relies on the layout values being ordered from FXR to MULTI_RAID.
    if (space.layoutKind < DRAV_SPACE_LAYOUT_FXR ||
        space.layoutKind > DRAV_SPACE_LAYOUT_MULTI_RAID) {
        QLIBC_LOG(LOG_DEBUG, "unsupport space type: %d", static_cast<int>(space.layoutKind));
        return 0;
    }
    if (space.layoutKind == DRAV_SPACE_LAYOUT_PARTITION) return 0;
    if (space.layoutKind == DRAV_SPACE_LAYOUT_FXR) {
        *pSize = FxrMinimal(space);
        return 0;
    }
    // The version may be null, in which case the reserved size falls back on the system's layout.
    const SPACE_RESERVED_REQ reserved = {DRAV_SPACE_RESERVED_SYSTEM, 0, pReq->version};
    const uint64_t systemArea = DRAVSpaceDiskReservedSizeGet(&reserved) * kSector;
    uint64_t smallest = 0;
    for (const RAID_LIST *n = space.pRaidList; n != nullptr; n = n->next) {
        const RAID_INFO *raid = n->info;
        if (raid == nullptr) continue;
        // With a path given only that array counts, and a path that matches none leaves the result
        // at 0.
        if (pReq->szRaidPath != nullptr && strcmp(raid->path, pReq->szRaidPath) != 0) continue;
        const uint64_t need = raid->componentSize + DRAVRaidMetaReservedGet(raid) + systemArea;
        // Zero stands for "nothing found yet", so the first need is taken as it is and later ones
        // only if smaller: 500 and then 300 give 300.
        if (need != 0 && (smallest == 0 || need < smallest)) smallest = need;
    }
    *pSize = smallest;
    return 0;
}
