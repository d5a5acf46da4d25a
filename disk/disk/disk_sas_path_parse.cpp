#include <glob.h>

#include <cstdio>
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "core/cxx/small_file.h"
#include "disk/disk/disk_internal.h"
#include "drav/disk_owners.h"

namespace {

using namespace drav::disk;

// The text of sz from prefix up to the next '/' into a 32-byte buffer; false
// when the prefix is absent or the name does not fit.
bool ComponentFrom(const char *sz, const char *prefix, char (&out)[32]) {
    const char *at = strstr(sz, prefix);
    if (at == nullptr) return false;
    return qlibc::CopyWhole(out, std::string_view(at, strcspn(at, "/")));
}

// Slot and type of disk N inside one enclosure: its disk slots first, then
// its cache slots (numbered after the disk slots).
int EnclosureDiskIdFind(const ENCLOSURE_INFO *pInfo, int diskNum, int *pSlot, int *pPortType) {
    if (pInfo->kind == ENCLOSURE_MODEL_HEAD) *pPortType = DISK_PORT_INTERNAL;
    if (pInfo->kind == ENCLOSURE_MODEL_EXPANSION) *pPortType = DISK_PORT_EUNIT;
    for (int i = 0; pInfo->pDisks != nullptr && i < pInfo->diskCount; i++) {
        if (pInfo->pDisks[i] != diskNum) continue;
        if (pSlot != nullptr) *pSlot = i + 1;
        return 0;
    }
    for (int i = 0; pInfo->pCaches != nullptr && i < pInfo->cacheCount; i++) {
        if (pInfo->pCaches[i] != diskNum) continue;
        if (pSlot != nullptr) *pSlot = pInfo->diskCount + i + 1;
        *pPortType = DISK_PORT_CACHE;
        return 0;
    }
    return -1;
}

// The disk's place from the live sysfs tree: its expander and the phy it hangs on.
int LiveWalk(const char *szShort, int *pSlot, int *pPortType) {
    char pattern[256];
    snprintf(pattern, sizeof(pattern),
             "/sys/class/sas_expander/expander-*/device/phy-*/port/end_device-*/target*/*/"
             "block:%s",
             szShort);
    qlibc::Glob g;
    // A name with pattern characters would match other disks' entries.
    if (strpbrk(szShort, "*?[\\") != nullptr || g.Run(pattern) != 0 || g.Count() == 0) {
        QLIBC_LOG(LOG_ERR, "failed to use glob to find disk path:%s", pattern);
        return -1;
    }
    const char *match = g.Path(0);
    char expander[32];
    char phy[32];
    if (!ComponentFrom(match, "expander-", expander)) {
        QLIBC_LOG(LOG_ERR, "failed to find expander name in:%s", match);
        return -1;
    }
    if (!ComponentFrom(match, "phy-", phy)) {
        QLIBC_LOG(LOG_ERR, "failed to find phy name in:%s", match);
        return -1;
    }
    char phyFile[128];
    snprintf(phyFile, sizeof(phyFile), "/sys/class/sas_phy/%s/phy_identifier", phy);
    long long number = -1;
    if (!qlibc::FirstNumber(phyFile, &number)) {
        if (errno != 0)
            QLIBC_LOG(LOG_ERR, "failed to get phy id file:%s", phyFile);
        else
            QLIBC_LOG(LOG_ERR, "failed to read phy idx from:%s", phyFile);
        return -1;
    }
    const int phyId = static_cast<int>(number);
    int model = DRAVEnclosureModelIdGet(expander);
    if (model != ENCLOSURE_MODEL_HEAD && model != ENCLOSURE_MODEL_EXPANSION) return 0;
    int v = EnclosureModelPhySlotGet(model, phyId);
    if (v < 0) return -1;
    int slot = v - 5;
    int type = model == ENCLOSURE_MODEL_HEAD ? DISK_PORT_INTERNAL : DISK_PORT_EUNIT;
    if (model == ENCLOSURE_MODEL_HEAD && (v == 19 || v == 20)) {
        int maxDisk = EnclosureModelMaxDiskGet(ENCLOSURE_MODEL_HEAD);
        if (maxDisk < 0) {
            QLIBC_LOG(LOG_ERR, "failed to get max disk of model");
            return -1;
        }
        slot = v + maxDisk - 18;  // the cache slots follow the disk slots
        type = DISK_PORT_CACHE;
    }
    if (pSlot != nullptr) *pSlot = slot;
    *pPortType = type;
    return 0;
}

// Slot and type of disk N in the enclosure, with the log line of a failure.
bool PlaceInEnclosure(const ENCLOSURE_INFO *pInfo, int diskNum, const char *szShort, int *pSlot,
                      int *pPortType) {
    if (EnclosureDiskIdFind(pInfo, diskNum, pSlot, pPortType) == 0) return true;
    QLIBC_LOG(LOG_ERR, "failed to get diskId in enclosure:%llx, disk name:%s",
              static_cast<unsigned long long>(pInfo->ullSasAddr), szShort);
    return false;
}

// The disk's place from the process's cached enclosure list.
int ListMethod(const char *szShort, int diskNum, int *pSlot, int *pEnclosureId, int *pPortType) {
    ENCLOSURE_LIST *raw = nullptr;
    if (DRAVEnclosureListCacheGet(&raw) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to get enclosure lists");
        return -1;
    }
    drav::EnclosureCacheCopyPtr list(raw);
    ENCLOSURE_INFO *info = nullptr;
    if (EnclosureListDiskFind(list.get(), &info, diskNum) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to get enclosure info by disk id, %s", szShort);
        return -1;
    }
    if (!PlaceInEnclosure(info, diskNum, szShort, pSlot, pPortType)) return -1;
    *pEnclosureId = 0;
    // An enclosure without an id yet still places the disk.
    if (DRAVEnclosureIdGet(info, pEnclosureId) != 0)
        QLIBC_LOG(LOG_ERR, "failed to get enclosure id:%llx, disk name:%s",
                  static_cast<unsigned long long>(info->ullSasAddr), szShort);
    return 0;
}

// The disk's place from the enclosure snapshot another program keeps.
int DiskSASPathSnapshotParse(const char *szShort, int diskNum, int *pSlot, int *pEnclosureId,
                             int *pPortType) {
    ENCLOSURE_LIST *raw = nullptr;
    if (DRAVEnclosureListSnapshotGet(&raw) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to get enclosure snap shot list, %s", szShort);
        return -1;
    }
    drav::EnclosureSnapshotCopyPtr list(raw);
    ENCLOSURE_INFO *info = nullptr;
    if (EnclosureListDiskFind(list.get(), &info, diskNum) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to get enclosure info by disk id from snapshot, %s", szShort);
        return -1;
    }
    if (pEnclosureId != nullptr) {
        *pEnclosureId = 0;
        // Unlike the live list, the snapshot must carry the id.
        if (EnclosureSerializedIdGet(info, pEnclosureId) != 0) {
            QLIBC_LOG(LOG_ERR, "failed to get enclosure id:%llx, disk name:%s",
                      static_cast<unsigned long long>(info->ullSasAddr), szShort);
            return -1;
        }
    }
    return PlaceInEnclosure(info, diskNum, szShort, pSlot, pPortType) ? 0 : -1;
}

}  // namespace

int DRAVDiskSASPathParse(const char *szDiskPath, int *pSlot, int *pEnclosureId, int *pPartNum,
                         int *pPortType) {
    if (!QLIBCINFOSupportSas()) {
        QLIBC_LOG(LOG_ERR, "This model doesn't support SAS, don't waste your time");
        return -1;
    }
    unsigned usbPorts = UsbPortNumGet();
    if (szDiskPath == nullptr || szDiskPath[0] == '\0' || pPortType == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    char copy[128];
    if (!qlibc::CopyWhole(copy, szDiskPath)) return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *name = AfterDevOccurrence(copy);
    char shortName[32];
    int partNum = DRAVDiskPartitionNumGet(name, shortName, sizeof(shortName));
    if (pPartNum != nullptr) *pPartNum = partNum > 0 ? partNum : 0;

    if (!std::string_view(shortName).starts_with("sas")) {
        int number;
        if (std::string_view(shortName).starts_with("usb") &&
            sscanf(shortName, "usb%d", &number) == 1) {
            if (pSlot != nullptr) *pSlot = number;
            // Compared unsigned: a negative number is beyond every port count.
            *pPortType = static_cast<unsigned>(number) > usbPorts ? DISK_PORT_OTHER : DISK_PORT_USB;
        } else if (std::string_view(shortName).starts_with("iscsi")) {
            *pPortType = DISK_PORT_ISCSI;
        } else if (std::string_view(shortName).starts_with("dravboot")) {
            *pPortType = DISK_PORT_BOOT;
        }
        // A name of no known kind is no error: the type stays as the caller set it.
        return 0;
    }
    // Live sysfs without an enclosure-id pointer, else the cached enclosure
    // list; the snapshot when either cannot place the disk. The list and the
    // snapshot know disks by their number N of "sas<N>".
    int diskNum = 0;
    const bool numbered = sscanf(shortName, "sas%d", &diskNum) == 1;
    int rc = pEnclosureId == nullptr ? LiveWalk(shortName, pSlot, pPortType)
             : numbered ? ListMethod(shortName, diskNum, pSlot, pEnclosureId, pPortType)
                        : -1;
    if (rc == 0) return 0;
    QLIBC_LOG(LOG_ERR, "failed to get disk info from current enclosure status, try snapshot, %s",
              shortName);
    if (!numbered ||
        DiskSASPathSnapshotParse(shortName, diskNum, pSlot, pEnclosureId, pPortType) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to get disk info from snapshot, %s", shortName);
        return -1;
    }
    return 0;
}
