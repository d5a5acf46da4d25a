#include "disk/usb/usb_internal.h"

int DRAVSATADevIsExist(void) {
    bool found = false;
    int code = drav::usb::ForEachTableName(drav::usb::kSataTab, [&](std::string_view) {
        found = true;
        return false;
    });
    // A table cut short by a read fault still tells what it showed.
    if (code != 0) QLIBC_ERR(code);
    return found ? 1 : 0;
}
