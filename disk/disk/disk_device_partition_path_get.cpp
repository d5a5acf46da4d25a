/*
 * Puts "/dev/" before the name that DRAVDiskDevicePartitionNameGet builds; as that call drops an
 * incoming prefix, sda and /dev/sda with 3 both give /dev/sda3.
 */
#include <cstdio>

#include "disk/disk/disk_internal.h"

int DRAVDiskDevicePartitionPathGet(const char *szDiskPath, int partNum, char *szPartitionPath,
                                   int cbPartitionPath) {
    if (szPartitionPath == nullptr || cbPartitionPath <= 0 || szDiskPath == nullptr ||
        partNum < 1) {
        QLIBC_LOG(LOG_ERR, "out put szPartitionPath can not be NULL and path length can't be zero");
        return -1;
    }
    char name[64];
    if (DRAVDiskDevicePartitionNameGet(szDiskPath, partNum, name, sizeof(name)) != 0) {
        QLIBC_LOG(LOG_ERR, "fail to get device partition name");
        return -1;
    }
    int n = snprintf(szPartitionPath, static_cast<size_t>(cbPartitionPath), "%s/%s", "/dev", name);
    // A path that does not fit gives -1, though its beginning stays in the buffer.
    return n >= 0 && n < cbPartitionPath ? 0 : -1;
}
