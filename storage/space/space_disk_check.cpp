/*
 * Answers whether disks can be used for a space: whether enough of them are large enough, whether
 * a space already holds one, and whether each meets the minimum of a given space. The helpers in
 * the middle load all spaces once and then search that list per disk, and the partition cleaning
 * code uses them too. Disk sizes arrive in sectors and are multiplied by 512 before they are
 * compared with limits in bytes.
 */
#include "drav_storage.h"
#include "storage/space/space_internal.h"

namespace {

using drav::space::ListCount;

// Every space type: a disk of an SSD cache or of an unused space is as taken
// as one of a volume.
constexpr int kEverySpaceType = DRAV_SPACE_TYPE_VOLUME | DRAV_SPACE_TYPE_ISCSI_LUN |
                                DRAV_SPACE_TYPE_POOL | DRAV_SPACE_TYPE_SSD_CACHE |
                                DRAV_SPACE_TYPE_UNUSED;

}  // namespace

// Counts the suitable disks and holds the count against both bounds, where a negative bound means
// none. With a minimum of 2 and a maximum of -1, one disk fails and twenty pass.
int DRAVSpaceDiskCheckLimit(const QLIBSZLIST *pDisks, const SPACE_DISK_LIMIT *pLimit) {
    if (pLimit == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    int count = 0;
    for (int i = 0; i < ListCount(pDisks); ++i) {
        const char *disk = QLIBCSzListGet(pDisks, i);
        // A member size of 0 sets no size demand, so the disk counts without being read.
        if (pLimit->memberSize == 0) {
            ++count;
            continue;
        }
        uint64_t sectors = 0;
        if (DRAVDiskSizeGet(disk, &sectors) != 1) {
            QLIBC_LOG(LOG_ERR, "Failed to get disk information '%s'", disk);
            // A disk that cannot be read is merely not counted; the call fails only if the count
            // then misses the minimum.
            continue;
        }
        // Equality is enough: 1000 sectors are 512000 bytes and satisfy a member size of 512000,
        // but not 512001.
        if (sectors * 512 >= pLimit->memberSize) ++count;
    }
    if (pLimit->minDisks >= 0 && count < pLimit->minDisks) {
        QLIBC_LOG(LOG_ERR, "Disks is not enough for building : diskCount=%d, minimal: %d", count,
                  pLimit->minDisks);
        return -1;
    }
    if (pLimit->maxDisks >= 0 && count > pLimit->maxDisks) {
        QLIBC_LOG(LOG_ERR, "Disks count is too much for building : diskCount=%d, maximal: %d",
                  count, pLimit->maxDisks);
        return -1;
    }
    return 0;
}

namespace drav::space {

// The location passed in goes into the log entry, so a failure can be traced to the caller and not
// to this shared helper.
bool SpacesOfEveryTypeGet(drav::SpaceInfoListPtr *pOut, std::source_location where) {
    SPACE_INFO *raw = nullptr;
    const int rc = DRAVSpaceInfoEnumByType(kEverySpaceType, &raw);
    pOut->reset(raw);
    if (rc >= 0) return true;
    qlibc::LogAt(where, LOG_ERR, "Failed to enum spaces'");
    return false;
}

// Searches the loaded list only, so one enumeration serves a whole loop over disks.
bool DiskOfSpaces(SPACE_INFO *pSpaces, const char *szDisk) {
    SPACE_FILTER filter = {};
    filter.szDiskPath = szDisk;
    SPACE_INFO *found = nullptr;
    return DRAVSpaceInfoSearch(pSpaces, &filter, &found) == 1 && found != nullptr;
}

}  // namespace drav::space

// Gives 1 as soon as one disk belongs to a space, 0 if none does and -1 if the spaces cannot be
// read, so a caller must not take every nonzero result for "in use".
int DRAVSpaceDiskIsInUse(const QLIBSZLIST *pDisks) {
    if (pDisks == nullptr) return 0;
    drav::SpaceInfoListPtr spaces;
    if (!drav::space::SpacesOfEveryTypeGet(&spaces)) return -1;
    for (int i = 0; i < ListCount(pDisks); ++i)
        if (drav::space::DiskOfSpaces(spaces.get(), QLIBCSzListGet(pDisks, i))) return 1;
    return 0;
}

// Gives 0 when all disks are large enough, 1 when at least one is too small and -1 when something
// could not be read.
int DRAVSpaceDiskIsSizeEnoughForAction(int task, const SPACE_INFO *pSpace,
                                       const QLIBSZLIST *pDisks) {
    if (pSpace == nullptr || pDisks == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    int version = 0;
    if (DRAVPartitionLayoutVersionGet(&version) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get partition layout");
        return -1;
    }
    const SPACE_MINIMAL_REQ req = {pSpace, nullptr, &version};
    uint64_t minimal = 0;
    if (DRAVSpaceMinimalDiskSizeGet(&req, &minimal) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get minial disk size of space: [%s]", pSpace->szPath);
        return -1;
    }
    // An FXR space takes a new disk as big as one of its own, whatever the minimum says.
    qlibc::SzListPtr own;
    if (pSpace->layoutKind == DRAV_SPACE_LAYOUT_FXR && task == DRAV_SPACE_TASK_EXPAND) {
        if (!drav::space::SpaceDisksGet(*pSpace, &own)) {
            QLIBC_LOG(LOG_ERR, "Failed to get space disks");
            return -1;
        }
    }
    // A disk that is too small does not end the loop, so an unreadable disk later in the list
    // still turns the answer into -1.
    int result = 0;
    for (int i = 0; i < ListCount(pDisks); ++i) {
        const char *disk = QLIBCSzListGet(pDisks, i);
        uint64_t sectors = 0;
        if (DRAVDiskSizeGet(disk, &sectors) != 1) {
            QLIBC_LOG(LOG_ERR, "Failed to get disk size: [%s]", disk);
            return -1;
        }
        bool same = false;
        // The own list is filled only for the expansion of an FXR space, so this exemption applies
        // nowhere else. The sector counts must be identical; a nearly equal disk still has to meet
        // the minimum.
        for (int j = 0; j < ListCount(own.get()) && !same; ++j) {
            uint64_t ownSectors = 0;
            same = DRAVDiskSizeGet(QLIBCSzListGet(own.get(), j), &ownSectors) == 1 &&
                   ownSectors == sectors;
        }
        // A disk of exactly the minimum passes, and a minimum of 0 lets every disk pass.
        if (!same && sectors * 512 < minimal) result = 1;
    }
    return result;
}
