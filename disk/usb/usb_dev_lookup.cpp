#include <strings.h>

#include <cstdio>

#include "core/cxx/fixed.h"
#include "disk/usb/usb_internal.h"

namespace {

constexpr char kMap[] = "/usr/drav/etc.defaults/usb.map";
constexpr long kRootHubVendor = 0x1D6B;  // the kernel's root hubs: their own names stand

// The name behind the id at the line's start, trimmed, when the line begins
// with the id text (caseless).
bool NameBehind(std::string_view line, const char *szId, std::string_view *pName) {
    size_t n = strlen(szId);
    if (line.size() < n || strncasecmp(line.data(), szId, n) != 0) return false;
    *pName = qlibc::TrimBlanks(line.substr(n));
    return true;
}

}  // namespace

int DRAVUSBDevLookup(long vendorId, char *szManufacturer, int cbManufacturer, long productId,
                     char *szProduct, int cbProduct) {
    if (szManufacturer == nullptr || szProduct == nullptr || cbManufacturer < 0 || cbProduct < 0)
        return -1;
    if (vendorId == kRootHubVendor) return 0;
    char vendor[32], product[32];
    snprintf(vendor, sizeof(vendor), "%04lx", vendorId);
    snprintf(product, sizeof(product), "\t%04lx", productId);
    // An id of more than four digits is in no line of the map.
    bool wide = strlen(vendor) != 4 || strlen(product) != 5;
    bool inVendor = false, done = false;
    int code = qlibc::file::ReadLines(kMap, [&](std::string_view line) {
        std::string_view name;
        if (!inVendor) {
            if (wide || !NameBehind(line, vendor, &name)) return qlibc::file::Visit::kNext;
            qlibc::CopyCut(szManufacturer, static_cast<size_t>(cbManufacturer), name);
            inVendor = true;
            return qlibc::file::Visit::kNext;
        }
        if (line.empty() || line[0] != '\t') {
            done = true;  // the vendor's products end here
            return qlibc::file::Visit::kStop;
        }
        if (!NameBehind(line, product, &name)) return qlibc::file::Visit::kNext;
        qlibc::CopyCut(szProduct, static_cast<size_t>(cbProduct), name);
        done = true;
        return qlibc::file::Visit::kStop;
    });
    if (code == QLIBC_E_OPEN) return QLIBC_FAIL(QLIBC_E_OPEN);
    return done ? 0 : -1;
}
