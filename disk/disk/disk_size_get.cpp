/*
 * Gives a device's size in 512-byte sectors: 1 on success, 0 when the device is absent, -1 on
 * failure; *pSectors changes only on success.
 */
#include "disk/disk/disk_internal.h"

int DRAVDiskSizeGet(const char *szPath, uint64_t *pSectors) {
    using drav::disk::DeviceSize;
    if (szPath == nullptr || pSectors == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad paramters");
        return -1;
    }
    uint64_t bytes = 0;
    switch (drav::disk::DeviceBytesGet(szPath, &bytes, true)) {
        case DeviceSize::kOk:
            *pSectors = bytes / 512;
            return 1;
        case DeviceSize::kAbsent:
            return 0;
        default:
            return -1;
    }
}
