/*
 * Lists the device names of the USB and eSATA tables, filtered by kind, into one caller buffer.
 * Pointers grow from its front and the strings they point to from its back, and the count is
 * returned. A call with a null pBuf only counts and sizes.
 */
#include <fcntl.h>

#include <cstring>

#include "disk/usb/usb_internal.h"

namespace {

// What one table gives: the asked kinds that read it.
struct Pass {
    const char *szTable;
    // Zero skips the table without reading it.
    int kinds;
};

// Whether the name is taken under the kinds asked of its table.
bool Taken(std::string_view name, int kinds) {
    if (name.starts_with("lp")) return (kinds & DRAV_USB_KIND_PRINTER) != 0;
    if (name.starts_with("ip")) return (kinds & DRAV_USB_KIND_IP) != 0;
    // The pass masks the kinds, so an "sd" name counts as USB disk or eSATA by the table it came
    // from.
    bool disk =
        (kinds & DRAV_USB_KIND_DISK) != 0 && (name.starts_with("sd") || name.starts_with("usb"));
    disk = disk || ((kinds & DRAV_USB_KIND_ESATA) != 0 && name.starts_with("sd"));
    if (!disk) return false;
    // Only a disk whose node still opens is attached.
    char node[32];
    int n = snprintf(node, sizeof(node), "/dev/%.*s", static_cast<int>(name.size()), name.data());
    // "/dev/", 26 characters and the terminator fill the 32 bytes; a longer name is left out, not
    // cut.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(node)) return false;
    qlibc::Fd fd(open(node, O_RDONLY | O_CLOEXEC));
    return fd.Ok();
}

}  // namespace

int DRAVUSBDevEnum(int kindMask, char *pBuf, int cbBuf, int *pcbNeeded) {
    constexpr int kKinds =
        DRAV_USB_KIND_DISK | DRAV_USB_KIND_PRINTER | DRAV_USB_KIND_IP | DRAV_USB_KIND_ESATA;
    // Unknown bits are let through as long as one known kind is set.
    if (pcbNeeded == nullptr || (kindMask & kKinds) == 0 || (pBuf == nullptr && cbBuf > 0))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    *pcbNeeded = 0;
    // The USB names first, then the eSATA names.
    const Pass passes[] = {
        {drav::usb::kUsbTab,
         kindMask & (DRAV_USB_KIND_DISK | DRAV_USB_KIND_PRINTER | DRAV_USB_KIND_IP)},
        {drav::usb::kSataTab, kindMask & DRAV_USB_KIND_ESATA},
    };
    int count = 0;
    size_t needed = 0, strings = 0;
    bool full = false;
    for (const Pass &pass : passes) {
        if (pass.kinds == 0) continue;
        int code = drav::usb::ForEachTableName(pass.szTable, [&](std::string_view name) {
            if (!Taken(name, pass.kinds)) return true;
            // With 8-byte pointers "sda" costs 3 + 1 + 8 = 12 bytes.
            needed += name.size() + 1 + sizeof(char *);
            if (pBuf != nullptr) {
                // Tested before anything is written, which keeps the pointers and the strings from
                // meeting.
                if (needed > static_cast<size_t>(cbBuf > 0 ? cbBuf : 0)) {
                    full = true;
                    return false;
                }
                strings += name.size() + 1;
                // In a buffer of 100, "sda" goes to 96 and "sdb" to 92, while their pointers go to
                // 0 and 8.
                char *at = pBuf + cbBuf - strings;
                memcpy(at, name.data(), name.size());
                at[name.size()] = '\0';
                // Copied bytewise because pBuf need not be aligned for a pointer.
                memcpy(pBuf + count * sizeof(char *), &at, sizeof(at));
            }
            ++count;
            return true;
        });
        *pcbNeeded = static_cast<int>(needed);
        if (full) {
            QLIBC_LOG(LOG_ERR, "not enough memory");
            return QLIBC_FAIL(QLIBC_E_BUFFER);
        }
        if (code != 0) return QLIBC_FAIL(code);
    }
    return count;
}
