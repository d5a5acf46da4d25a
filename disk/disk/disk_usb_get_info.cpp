/*
 * Gives a device's size in whole MiB, rounded down, so 1,048,575 bytes yield 0. The name comes
 * without "/dev/", and a failed size query leaves *pSizeMiB at 0.
 */
#include <cstdio>

#include "disk/disk/disk_internal.h"

int DRAVDiskUSBGetInfo(const char *szDev, uint64_t *pSizeMiB) {
    if (szDev == nullptr || pSizeMiB == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    *pSizeMiB = 0;
    char path[128];
    int n = snprintf(path, sizeof(path), "/dev/%s", szDev);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) return QLIBC_FAIL(QLIBC_E_PARAM);
    uint64_t bytes = 0;
    if (drav::disk::DeviceBytesGet(path, &bytes, false) != drav::disk::DeviceSize::kOk)
        return QLIBC_FAIL(QLIBC_E_IO);
    *pSizeMiB = bytes >> 20;
    return 0;
}
