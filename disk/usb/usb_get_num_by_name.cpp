/*
 * Finds a USB device's bus and device numbers by cutting the last two path components off its
 * value in the USB table. Both outputs are written only after the last check, so a failure leaves
 * them untouched.
 */
#include <cstdlib>
#include <cstring>

#include "core/cxx/paths.h"
#include "disk/usb/usb_internal.h"

namespace {
constexpr char kFunc[] = "DRAVUSBIGetNumByName";
}

int DRAVUSBIGetNumByName(const char *szDev, int *pBus, int *pDevNum) {
    if (szDev == nullptr || pBus == nullptr || pDevNum == nullptr) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, ": parameter error");
        return -1;
    }
    char value[256] = "";
    if (QLIBCFileGetKeyValue(drav::usb::kUsbTab, szDev, value, sizeof(value), 0) <= 1) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, ": fail to get the value for key [%s]", szDev);
        return -1;
    }
    // ".../<bus>/<device number>"
    const qlibc::PathCut device = qlibc::CutLast(value);
    const qlibc::PathCut bus = qlibc::CutLast(device.parent);
    // Something must stand before the bus too. atoi reads decimal, so "001" gives 1.
    if (bus.parent.empty() || bus.name.empty()) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, ": format error, szValue = [%s]", value);
        return -1;
    }
    *pBus = atoi(std::string(bus.name).c_str());
    *pDevNum = atoi(std::string(device.name).c_str());
    return 0;
}
