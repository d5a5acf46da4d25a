/*
 * Takes a device as present only when its size can be read, so an empty slot gives 0.
 */
#include "disk/disk/disk_internal.h"

int DRAVDiskIsExist(const char *szPath) {
    if (szPath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    uint64_t bytes = 0;
    return drav::disk::DeviceBytesGet(szPath, &bytes, true) == drav::disk::DeviceSize::kOk ? 1 : 0;
}
