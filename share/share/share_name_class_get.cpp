/*
 * Sorts a share name into a numeric class by the first test that matches, so the order of the
 * tests is part of the result; 0 means that none did.
 */
#include <cstring>

#include "drav/services.h"
#include "share/share/share_internal.h"

namespace {

bool IsReservedName(const char *szName) {
    for (const char *reserved : {"home", "homes", "printers", "global", "lost+found", ".", ".."})
        if (strcmp(szName, reserved) == 0) return true;
    return strchr(szName, '@') != nullptr && !BlShareNameIsAtWrapped(szName);
}

bool IsSupportedServiceName(const char *szName) {
    for (const drav::services::BuiltinService &s : drav::services::All()) {
        // The first row of this name that has share bits decides; one supported bit among 1 to
        // 0x20 is enough.
        if (s.shareBits == 0 || strcmp(szName, s.name) != 0) continue;
        for (int bit = 1; bit <= 0x20; bit <<= 1)
            if ((s.shareBits & bit) != 0 && ShareServiceSupportGet(bit) == 1) return true;
        return false;
    }
    return false;
}

}  // namespace

int ShareNameClassGet(const char *szName) {
    if (szName == nullptr) return -1;
    if (std::string_view(szName).starts_with("satashare") || strcmp(szName, "satabackup") == 0)
        return 0x12;
    if (std::string_view(szName).starts_with("usbshare") || strcmp(szName, "usbbackup") == 0)
        return 0x0A;
    // With a disk maximum of 0, even "home" gets 0x8, since the reserved names are tested later.
    if (QLIBCINFOMaxDisksGet() == 0) return 0x8;
    if (IsReservedName(szName)) return 0x2;
    if (IsSupportedServiceName(szName)) return 0x1;
    return 0;
}
