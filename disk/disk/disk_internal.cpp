/*
 * Serves the disk-name modules with the port settings of the defaults file, the choice of a system
 * or data device, and the way from port type to container. The settings are read on demand and
 * kept for the life of the process, with 0 doubling as the mark for not loaded yet.
 */
#include <cstdio>
#include <cstdlib>

#include "core/cxx/fixed.h"
#include "disk/disk/disk_internal.h"

namespace drav::disk {

namespace {

PortMasks g_masks;
unsigned g_usbPortNum;

// One hexadecimal mask of the defaults file; false when the key cannot be read.
bool ReadMask(const char *szKey, uint64_t *pMask) {
    char value[64];
    if (QLIBCFileGetKeyValue(kDefaultsFile, szKey, value, sizeof(value), 0) <= 0) return false;
    *pMask = strtoull(value, nullptr, 16);
    return true;
}

}  // namespace

bool PortMasksGet(PortMasks *pMasks) {
    if (g_masks.usb == 0) {
        // Gathered in a local, so that a failed read leaves both the cache and *pMasks untouched.
        PortMasks m = {};
        if (!ReadMask("usbportcfg", &m.usb)) return false;
        // The other masks may be absent: such a port kind does not exist.
        (void)ReadMask("esataportcfg", &m.esata);
        (void)ReadMask("internalportcfg", &m.internal);
        (void)ReadMask("cacheportcfg", &m.cache);
        g_masks = m;
    }
    *pMasks = g_masks;
    return true;
}

unsigned UsbPortNumGet() {
    if (g_usbPortNum == 0) {
        char value[16];
        if (QLIBCFileGetKeyValue(kDefaultsFile, "usbportnum", value, sizeof(value), 0) <= 0) {
            QLIBC_LOG(LOG_ERR, "Get %s key from %s Error", "usbportnum", kDefaultsFile);
            // The caller cannot tell this 0 from a configured count of 0; only the log line
            // differs.
            return 0;
        }
        g_usbPortNum = static_cast<unsigned>(strtoul(value, nullptr, 10));
    }
    return g_usbPortNum;
}

int ModelDevicePathGet(char *szDevPath, int cbDevPath, const char *szRaidDev, const char *szPart) {
    if (szDevPath == nullptr || cbDevPath <= 0) {
        QLIBC_LOG(LOG_ERR, "out put szDevPath can not be NULL and path length can't be zero");
        return -1;
    }
    // RAID is asked first: a SAS model with RAID support is served here, and only one without it
    // reaches the error below.
    if (QLIBCINFOSupportRaid())
        return qlibc::CopyWhole(szDevPath, static_cast<size_t>(cbDevPath), szRaidDev) ? 0 : -1;
    if (QLIBCINFOSupportSas()) {
        QLIBC_LOG(LOG_ERR,
                  "SAS model should goes here ! Please check dravinfo.conf or implement 1 "
                  "bay sas logic here");
        return -1;
    }
    // With szPart "3" this writes /dev/sda3.
    int n = snprintf(szDevPath, static_cast<size_t>(cbDevPath), "%s/%sa%s", "/dev", "sd", szPart);
    return n >= 0 && n < cbDevPath ? 0 : -1;
}

int DiskPortTypeToCnr(int portType, int *pCnr) {
    switch (portType) {
        case DISK_PORT_INTERNAL:
            *pCnr = DISK_CNR_INTERNAL;
            return 0;
        case DISK_PORT_ESATA:
            *pCnr = DISK_CNR_ESATA;
            return 0;
        case DISK_PORT_EUNIT:
            *pCnr = DISK_CNR_EUNIT;
            return 0;
        case DISK_PORT_USB:
            *pCnr = DISK_CNR_USB;
            return 0;
        case DISK_PORT_CACHE:
            *pCnr = DISK_CNR_CACHE;
            return 0;
        default:
            // The caller's preset survives: DRAVDiskPathParse relies on this to keep
            // DISK_CNR_INTERNAL for a type without a container.
            return -1;
    }
}

}  // namespace drav::disk
