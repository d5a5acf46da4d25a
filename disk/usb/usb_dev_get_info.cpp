/*
 * Describes one USB disk by name: the node is opened to rule out an empty slot, the name is
 * resolved to bus and device number, and USBDevInfoRead looks that pair up.
 */
#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "disk/usb/usb_internal.h"

int DRAVUSBDevGetInfo(const char *szDev, USB_DEV_INFO *pInfo) {
    if (szDev == nullptr || pInfo == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!drav::usb::IsDiskName(szDev)) return -1;
    char node[128];
    snprintf(node, sizeof(node), "/dev/%s", szDev);
    {
        // Other open errors do not stop the call, since the description is not read from the node.
        qlibc::Fd fd(open(node, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        // An empty card slot has no device to describe.
        if (!fd.Ok() && errno == ENOMEDIUM) return -1;
    }
    int bus = 0, devNum = 0;
    if (DRAVUSBIGetNumByName(szDev, &bus, &devNum) != 0) {
        qlibc::Log(LOG_ERR, "%s: get devnum & busnum for [%s]", "DRAVUSBDevGetInfo", szDev);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    return USBDevInfoRead(szDev, pInfo, bus, devNum);
}
