/*
 * Translates a build's task number into a done and total pair by asking the source that knows: dd,
 * the md resync, mkfs or the file system expansion. Both values start at 0 and are 0 again when
 * the source fails, so 0 of 0 means that no progress is known.
 */
#include <cstring>

#include "drav_storage.h"
#include "storage/space/space_internal.h"

namespace drav::space {

namespace {

// The dd progress of every disk of a blank-separated text.
void DDProgressOfDisks(const char *szDisks, uint64_t *pDone, uint64_t *pTotal) {
    QLIBSZLIST *disks = QLIBCSzListAlloc(512);
    if (disks == nullptr) return;
    if (QLIBCStrTok(szDisks, " ", &disks) >= 0) {
        for (int i = 0; i < disks->nItem; ++i) {
            uint64_t done = 0, total = 0;
            // A disk without a readable status is left out of both sums. Two disks at 30 of 100
            // and 50 of 100 give 80 of 200.
            if (DRAVDiskDDStatusGet(QLIBCSzListGet(disks, i), &done, &total) != 0) continue;
            *pDone += done;
            *pTotal += total;
        }
    }
    QLIBCSzListFree(disks);
}

// The resync progress summed over the md devices of the list.
void MdProgress(const QLIBSZLIST *pDevices, uint64_t *pDone, uint64_t *pTotal) {
    QLIBSZLIST *arrays = QLIBCSzListAlloc(512);
    bool ok = arrays != nullptr;
    for (int i = 0; ok && i < pDevices->nItem; ++i) {
        const char *dev = QLIBCSzListGet(pDevices, i);
        // Devices that are not md arrays are passed over; a failed push ends the loop and zeroes
        // the result.
        if (std::string_view(dev).starts_with("/dev/md")) ok = QLIBCSzListPush(&arrays, dev) >= 0;
    }
    if (!ok || DRAVRaidRebuildProgressCalculate(arrays, pDone, pTotal) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get RAID building status");
        *pDone = *pTotal = 0;
    }
    QLIBCSzListFree(arrays);
}

}  // namespace

void SpaceBuildProgressGet(const SPACE_BUILD *pBuild, uint64_t *pDone, uint64_t *pTotal) {
    *pDone = 0;
    *pTotal = 0;
    const QLIBSZLIST *devices = pBuild->pBuildingDevices;
    if (devices == nullptr || devices->nItem < 1) return;
    const char *first = QLIBCSzListGet(devices, 0);
    switch (pBuild->buildTask) {
        case 2:
            // The first item can itself name several disks separated by blanks, because the build
            // file splits its items at commas only.
            DDProgressOfDisks(first, pDone, pTotal);
            break;
        case 3:
        case 4:
        case 5:
            MdProgress(devices, pDone, pTotal);
            break;
        case 6:
            if (DRAVFSMkfsStatusGet(first, pDone, pTotal) != 0) *pDone = *pTotal = 0;
            break;
        case 7: {
            // The fraction is cut off, so 42.9 percent becomes 42 of 100.
            float percent = 0;
            if (DRAVFSExpandProgress(first, &percent) == 0) {
                *pDone = static_cast<uint64_t>(percent);
                *pTotal = 100;
            }
            break;
        }
        // These tasks report 1 with the total still 0, so check the total before dividing by it.
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
            *pDone = 1;
            break;
        default:  // 14 to 16 and the tasks of other programs: nothing progresses
            break;
    }
}

}  // namespace drav::space
