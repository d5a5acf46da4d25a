/*
 * Deletes the system partitions, the data partitions or all of them with sfdisk, then has
 * DRAVPartitionTableAdd write the signature again. Any other kind skips the deletion. Only a bad
 * disk path gives -1; a failure of either tool run still returns 0.
 */
#include "disk/partition/partition_internal.h"

int DRAVPartitionClean(const char *szDisk, int kind) {
    using namespace drav::partition;
    if (!drav::partition::IsDisk(szDisk)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const char *range = kind == PARTITION_CLEAN_SYSTEM ? "1:2"
                        : kind == PARTITION_CLEAN_DATA ? "3:128"
                        : kind == PARTITION_CLEAN_ALL  ? "-1"
                                                       : nullptr;
    if (range != nullptr) {
        Command cmd = Sfdisk({"--fast-delete", range, szDisk}, "> /dev/null 2>&1");
        // What is not there cannot be deleted: no error.
        if (Run(cmd) != 0) QLIBC_LOG(LOG_DEBUG, "Failed to do '%s'", cmd.Line().c_str());
    }
    (void)DRAVPartitionTableAdd(szDisk);
    return 0;
}
