#include <cstdlib>
#include <cstring>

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
    char *last = strrchr(value, '/');
    char *before = nullptr;
    if (last != nullptr) {
        *last = '\0';
        before = strrchr(value, '/');
        *last = '/';
    }
    if (before == nullptr) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, ": format error, szValue = [%s]", value);
        return -1;
    }
    *pBus = atoi(before + 1);
    *pDevNum = atoi(last + 1);
    return 0;
}
