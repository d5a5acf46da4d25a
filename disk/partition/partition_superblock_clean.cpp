/*
 * Wipes the RAID superblock of one partition by running mdadm on its device path. A bad argument,
 * a path that cannot be formed or a failing tool returns -1.
 */
#include "disk/partition/partition_internal.h"

int DRAVPartitionSuperblockClean(const char *szDisk, int partNum) {
    using namespace drav::partition;
    if (szDisk == nullptr || partNum < 1) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    char path[128];
    if (DRAVDiskDevicePartitionPathGet(szDisk, partNum, path, sizeof(path)) != 0) return -1;
    // kEndOfOptions stands before the path so that mdadm cannot read the path as an option.
    Command cmd{{"/sbin/mdadm", "--zero-superblock", qlibc::names::kEndOfOptions, path},
                "> /dev/null 2>&1"};
    return Run(cmd) == 0 ? 0 : -1;
}
