/*
 * Finds one device by bus and device number in the kernel's USB device list and fills a
 * USB_DEV_INFO from it. Lines are read in order into a single record: a topology line starts it
 * afresh, the others add to it, and an interface line decides whether it is the one wanted. Only
 * then does Fill copy the record out and let the vendor map refine the names, so pInfo stays
 * untouched when nothing matches.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/fixed.h"
#include "disk/usb/usb_internal.h"

namespace {

constexpr char kDevices[] = "/proc/bus/usb/devices";

// The state of the device record being read.
struct Device {
    // Zero means not seen yet; Fill and the end-of-list test rely on that.
    int bus = 0, devNum = 0, speed = 0, vendorId = 0, productId = 0, level = 0;
    int nInterfaces = 0, port = 0, classId = 0, subClassId = 0;
    std::string manufacturer, product, serial, driver;
};

// The copy supplies the terminator strtol needs, which a view lacks. Leading blanks are skipped,
// parsing stops at the first character that is no digit, and text without digits gives 0.
int Number(std::string_view text, int base) {
    std::string digits(text);
    return static_cast<int>(strtol(digits.c_str(), nullptr, base));
}

// The field behind each key, given to fn(key, value).
template <class Fn>
void ForEachKey(const std::vector<std::string_view> &fields, Fn &&fn) {
    // Every neighbouring pair is offered, not every second one: Bus, 01, Lev, 02 also yields (01,
    // Lev), which matches no key. One field or none yields nothing.
    for (size_t i = 0; i + 1 < fields.size(); ++i) fn(fields[i], fields[i + 1]);
}

// The kind comes from the name alone, not from the class the device reports.
int KindOf(const char *szDev) {
    std::string_view name(szDev);
    if (name.starts_with("lp")) return DRAV_USB_KIND_PRINTER;
    if (name.starts_with("ip")) return DRAV_USB_KIND_IP;
    if (name.starts_with("sd") || name.starts_with("usb")) return DRAV_USB_KIND_DISK;
    return DRAV_USB_KIND_OTHER;
}

void Fill(const char *szDev, const Device &d, USB_DEV_INFO *pInfo) {
    memset(pInfo, 0, sizeof(*pInfo));
    pInfo->kind = KindOf(szDev);
    pInfo->bus = d.bus;
    pInfo->level = d.level;
    pInfo->devNum = d.devNum;
    pInfo->speed = d.speed;
    pInfo->classId = d.classId;
    pInfo->subClassId = d.subClassId;
    pInfo->port = d.port;
    pInfo->vendorId = d.vendorId;
    pInfo->productId = d.productId;
    pInfo->nInterfaces = d.nInterfaces;
    qlibc::CopyCut(pInfo->driver, d.driver);
    qlibc::CopyCut(pInfo->manufacturer, d.manufacturer);
    qlibc::CopyCut(pInfo->product, d.product);
    qlibc::CopyCut(pInfo->serial, d.serial);
    // The id needs all three parts. Vendor 0x1234, product 0xABCD and serial "X1" give
    // "1234:abcd:X1", built from the serial as already cut to its field.
    if (d.vendorId != 0 && d.productId != 0 && !d.serial.empty()) {
        char ids[32];
        snprintf(ids, sizeof(ids), "%04lx:%04lx:", static_cast<long>(d.vendorId),
                 static_cast<long>(d.productId));
        qlibc::CopyCut(pInfo->id, ids + std::string(pInfo->serial));
    }
    // This comes after the copies because a name found in the map replaces the device's own, and
    // one not found leaves it standing. The result is ignored, so a missing map does no harm to
    // the rest.
    DRAVUSBDevLookup(d.vendorId, pInfo->manufacturer, sizeof(pInfo->manufacturer), d.productId,
                     pInfo->product, sizeof(pInfo->product));
}

}  // namespace

int USBDevInfoRead(const char *szDev, USB_DEV_INFO *pInfo, int bus, int devNum) {
    if (szDev == nullptr || pInfo == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    Device d;
    bool found = false;
    int code = qlibc::file::ReadLines(kDevices, [&](std::string_view line) {
        if (line.size() < 2 || line[1] != ':') return qlibc::file::Visit::kNext;
        std::vector<std::string_view> fields;
        switch (line[0]) {
            case 'T':
            case 'P':
            case 'I':
                // Brackets split too, so "Cls=08(stor.)" gives Cls, 08 and stor. as separate
                // fields.
                fields = qlibc::Fields(line.substr(2), " \t\n()=");
                break;
            case 'C':
                // Starting at 3 passes the mark of the active configuration, and the size test
                // keeps substr from throwing on a two-character line. From "C:* #Ifs= 1 Cfg#= 1"
                // come "#Ifs" and " 1 Cfg#", of which Number still reads 1.
                fields = qlibc::Fields(
                    qlibc::TrimBlanks(line.substr(line.size() < 3 ? line.size() : 3)), "\n=");
                break;
            case 'S':
                // Blanks do not split here, so a product name of several words stays whole.
                fields = qlibc::Fields(qlibc::TrimBlanks(line.substr(2)), "\n=");
                break;
            default:
                return qlibc::file::Visit::kNext;
        }
        if (fields.empty()) {
            std::string text(qlibc::TrimBlanks(line));
            QLIBC_LOG(LOG_ERR, "fail to parse the line. [%s]", text.c_str());
            return qlibc::file::Visit::kNext;
        }
        switch (line[0]) {
            case 'T':
                // A new device: nothing of the one before is its.
                d = Device();
                ForEachKey(fields, [&](std::string_view key, std::string_view value) {
                    if (key == "Bus") d.bus = Number(value, 10);
                    if (key == "Lev") d.level = Number(value, 10);
                    if (key == "Port") d.port = Number(value, 10);
                    if (key == "Dev#") d.devNum = Number(value, 10);
                    if (key == "Spd") d.speed = Number(value, 10);
                });
                break;
            case 'P':
                ForEachKey(fields, [&](std::string_view key, std::string_view value) {
                    if (key == "Vendor") d.vendorId = Number(value, 16);
                    if (key == "ProdID") d.productId = Number(value, 16);
                });
                break;
            case 'C':
                ForEachKey(fields, [&](std::string_view key, std::string_view value) {
                    if (key == "#Ifs") d.nInterfaces = Number(value, 10);
                });
                break;
            case 'S':
                ForEachKey(fields, [&](std::string_view key, std::string_view value) {
                    std::string_view text = value.substr(0, 127);
                    if (key == "Product") d.product = text;
                    if (key == "Manufacturer") d.manufacturer = text;
                    if (key == "SerialNumber") d.serial = text;
                });
                break;
            case 'I':
                ForEachKey(fields, [&](std::string_view key, std::string_view value) {
                    // The class is two hex digits; the cut drops whatever follows them.
                    if (key == "Cls") d.classId = Number(value.substr(0, 2), 16);
                    if (key == "Sub") d.subClassId = Number(value, 16);
                    if (key == "Driver") d.driver = value;
                });
                // The first interface line of the wanted device ends the reading, so its class and
                // driver are the ones reported. On any other device the record is dropped, which
                // keeps its numbers from matching after the last line.
                if (d.bus == bus && d.devNum == devNum) {
                    found = true;
                    return qlibc::file::Visit::kStop;
                }
                d = Device();
                break;
        }
        return qlibc::file::Visit::kNext;
    });
    // Only a list that could not be opened fails here; after another read error, what was gathered
    // so far decides.
    if (code == QLIBC_E_OPEN) return QLIBC_FAIL(QLIBC_E_OPEN);
    // A device without an interface line, the last of the list.
    if (!found && d.bus == bus && d.devNum == devNum && d.bus != 0) {
        d.classId = d.subClassId = 0;
        found = true;
    }
    if (!found) return -1;
    Fill(szDev, d, pInfo);
    return 0;
}
