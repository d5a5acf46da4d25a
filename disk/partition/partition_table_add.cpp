/*
 * Writes the ms-dos signature to a disk with sfdisk. DRAVPartitionExec gives up when this fails,
 * while DRAVPartitionClean ignores the result.
 */
#include "disk/partition/partition_internal.h"

int DRAVPartitionTableAdd(const char *szDisk) {
    using namespace drav::partition;
    if (!drav::partition::IsDisk(szDisk)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    int err = Run(Sfdisk({"-M1", szDisk}, "> /dev/null 2>&1"));
    if (err != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to add ms-dos signature to %s, err=%d", szDisk, err);
        return -1;
    }
    return 0;
}
