/*
 * Builds a partition's name without "/dev/": the disk's name and the number, with a 'p' between
 * them on SAS models, so that sda and 3 give sda3, and sas1 and 3 give sas1p3.
 */
#include <cstdio>

#include "core/cxx/fixed.h"
#include "core/cxx/names.h"
#include "disk/disk/disk_internal.h"

int DRAVDiskDevicePartitionNameGet(const char *szDiskPath, int partNum, char *szPartitionPath,
                                   int cbPartitionPath) {
    if (szPartitionPath == nullptr || cbPartitionPath <= 0 || szDiskPath == nullptr ||
        partNum < 1) {
        QLIBC_LOG(LOG_ERR, "out put szPartitionPath can not be NULL and path length can't be zero");
        return -1;
    }
    char disk[32];
    const char *name = drav::disk::SkipDevPrefix(szDiskPath);
    // The name ends up after "/dev/": it must name one entry there.
    if (!qlibc::names::IsDevName(name)) return -1;
    if (!qlibc::CopyWhole(disk, name)) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (std::string_view(disk).starts_with("dravboot")) {
        QLIBC_LOG(LOG_ERR, "we don't generate dravboot partition name here");
        return -1;
    }
    int n = snprintf(szPartitionPath, static_cast<size_t>(cbPartitionPath),
                     QLIBCINFOSupportSas() ? "%sp%d" : "%s%d", disk, partNum);
    // snprintf returns the length it wanted: cbPartitionPath or more means that the name was cut,
    // and the buffer then holds the cut text beside the -1.
    return n >= 0 && n < cbPartitionPath ? 0 : -1;
}
