#include <cstring>
#include <string_view>

#include "disk/disk/disk_internal.h"

namespace {

// Whether the blank-separated list holds the name as one whole item: sdg is
// not a disk of the unit that lists sdga.
bool ListHolds(std::string_view list, std::string_view name) {
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(' ', at);
        if (end == std::string_view::npos) end = list.size();
        if (list.substr(at, end - at) == name) return true;
        at = end + 1;
    }
    return false;
}

bool IsEunitDisk(const char *szShort) {
    char list[1024];
    return DRAVExternalDiskPortEnumEunit(0, list, sizeof(list)) == 0 && ListHolds(list, szShort);
}

}  // namespace

DISK_PORT_TYPE DRAVExternalDiskPortCheck(const char *szDiskPath) {
    using namespace drav::disk;
    if (szDiskPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "device path should not be NULL");
        return DISK_PORT_NONE;
    }
    if (QLIBCINFOSupportSas()) {
        int type = DISK_PORT_NONE;
        if (DRAVDiskSASPathParse(szDiskPath, nullptr, nullptr, nullptr, &type) != 0) {
            QLIBC_LOG(LOG_ERR, "failed to parse sas disk: %s", szDiskPath);
            return DISK_PORT_NONE;
        }
        return type;
    }
    char whole[32];
    if (DRAVDiskPartitionNumRemove(szDiskPath, whole, sizeof(whole)) != 0) return DISK_PORT_NONE;
    const char *shortName = AfterDevOccurrence(whole);
    // The boot device is known before (and without) the port masks.
    if (std::string_view(shortName).starts_with("dravboot")) return DISK_PORT_BOOT;
    PortMasks masks;
    if (!PortMasksGet(&masks)) {
        QLIBC_LOG(LOG_ERR, "Get %s key from %s Error", "usbportcfg", kDefaultsFile);
        return DISK_PORT_NONE;
    }
    if (std::string_view(shortName).starts_with("isd")) return DISK_PORT_ISCSI;
    if (!std::string_view(shortName).starts_with("sd")) {
        QLIBC_LOG(LOG_DEBUG, "expected sdx or /dev/sdx, not %s, not match any port type",
                  shortName);
        return DISK_PORT_NONE;
    }
    char letter = shortName[2];
    // Only 'a' to 'z' stand for a port bit; any other character is in no mask.
    uint64_t bit = letter >= 'a' && letter <= 'z' ? uint64_t{1} << (letter - 'a') : 0;
    if (masks.esata & bit) return IsEunitDisk(shortName) ? DISK_PORT_EUNIT : DISK_PORT_ESATA;
    if (masks.internal & bit) return DISK_PORT_INTERNAL;
    if (masks.usb & bit) return DISK_PORT_USB;
    if (masks.cache & bit) return DISK_PORT_CACHE;
    return DISK_PORT_OTHER;
}
