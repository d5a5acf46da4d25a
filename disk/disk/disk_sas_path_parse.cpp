#include <cstdio>
#include <cstring>

#include "disk/disk/disk_internal.h"

int DRAVDiskSASPathParse(const char *szDiskPath, int *pSlot, int *pEnclosureId, int *pPartNum,
                         int *pPortType) {
    using namespace drav::disk;
    (void)pEnclosureId;
    if (!QLIBCINFOSupportSas()) {
        QLIBC_LOG(LOG_ERR, "This model doesn't support SAS, don't waste your time");
        return -1;
    }
    unsigned usbPorts = UsbPortNumGet();
    if (szDiskPath == nullptr || szDiskPath[0] == '\0' || pPortType == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    char copy[128];
    int n = snprintf(copy, sizeof(copy), "%s", szDiskPath);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(copy)) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    const char *name = AfterDevOccurrence(copy);
    char shortName[32];
    int partNum = DRAVDiskPartitionNumGet(name, shortName, sizeof(shortName));
    if (pPartNum != nullptr) *pPartNum = partNum > 0 ? partNum : 0;

    if (!StartsWith(shortName, "sas")) {
        int number;
        if (StartsWith(shortName, "usb") && sscanf(shortName, "usb%d", &number) == 1) {
            if (pSlot != nullptr) *pSlot = number;
            // Compared unsigned: a negative number is beyond every port count.
            *pPortType = static_cast<unsigned>(number) > usbPorts ? DISK_PORT_OTHER : DISK_PORT_USB;
        } else if (StartsWith(shortName, "iscsi")) {
            *pPortType = DISK_PORT_ISCSI;
        } else if (StartsWith(shortName, "dravboot")) {
            *pPortType = DISK_PORT_BOOT;
        }
        // A name of no known kind is no error: the type stays as the caller set it.
        return 0;
    }
    // A SAS disk is placed through the enclosure records (live, cached or from
    // their snapshot); this library does not read them yet, so no SAS disk can
    // be placed.
    QLIBC_LOG(LOG_ERR, "failed to get disk info from snapshot, %s", shortName);
    return -1;
}
