/*
 * Turns a disk's identity into a container index and a 1-based place or slot in it. A disk whose
 * container is not DISK_CNR_EUNIT takes both from its parsed DISK_ID, and so does one on a SAS
 * model, with the enclosure as the index. For the rest UnitPlace enumerates the units and searches
 * their disk lists for the device.
 */
#include <cstdio>
#include <cstring>

#include "disk/disk/disk_internal.h"

namespace {

using HostListPtr = qlibc::Owner<EBOX_HOST_INFO, DRAVEBoxHostInfoFree>;

// The unit that holds the disk ("/dev/<name>", matched whole): its sequence
// number and the disk's 1-based place in it.
int UnitPlace(const char *szDev, int *pCnrIdx, int *pShift) {
    char whole[32];
    // A partition is cut back to its disk first, since the lists are searched for whole disks.
    if (DRAVDiskPartitionNumGet(szDev, whole, sizeof(whole)) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get device name");
        return -1;
    }
    char path[64];
    // The lists are matched by full path, so a bare sda becomes /dev/sda.
    snprintf(path, sizeof(path), std::string_view(whole).starts_with("/dev") ? "%s" : "/dev/%s",
             whole);
    EBOX_HOST_INFO *raw = nullptr;
    if (!DRAVEBoxIsSupported() || DRAVEBoxHostInfoEnum(&raw) < 0) {
        // No owner holds raw yet, so whatever a failed enumeration left there is freed by hand; it
        // is still null when the units are not supported.
        DRAVEBoxHostInfoFree(raw);
        QLIBC_LOG(LOG_ERR, "Failed to enum ebox");
        return -1;
    }
    HostListPtr hosts(raw);
    for (EBOX_HOST_INFO *unit = hosts.get(); unit != nullptr; unit = unit->next) {
        if (DRAVEBoxHostInfoIsPowerOn(unit) != 1 || unit->disks == nullptr) continue;
        for (int i = 0; i < unit->disks->nItem; ++i) {
            const char *disk = QLIBCSzListGet(unit->disks, i);
            if (disk != nullptr && strcmp(disk, path) == 0) {
                *pCnrIdx = unit->seq;
                *pShift = i + 1;
                return 0;
            }
        }
    }
    QLIBC_LOG(LOG_ERR, "Cant't find the location of %s", path);
    return -1;
}

}  // namespace

int DRAVDiskGetCnrIdxShift(const DISK_ID *pDiskId, const char *szDev, int *pCnrIdx, int *pShift) {
    if (pDiskId == nullptr || szDev == nullptr || pCnrIdx == nullptr || pShift == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad paramters");
        return -1;
    }
    if (pDiskId->cnr != DISK_CNR_EUNIT) {
        *pCnrIdx = pDiskId->port;
        *pShift = pDiskId->slot;
        return 0;
    }
    if (QLIBCINFOSupportSas()) {
        *pCnrIdx = pDiskId->enclosureId;
        *pShift = pDiskId->slot;
        return 0;
    }
    return UnitPlace(szDev, pCnrIdx, pShift);
}
