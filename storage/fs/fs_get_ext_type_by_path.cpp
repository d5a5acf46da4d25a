/*
 * Resolves a volume path to its device, then tells ext3 from ext4 by that device's superblock.
 */
#include "storage/storage_internal.h"

int DRAVFSGetExtTypeByPath(const char *szFSPath) {
    if (!QLIBC_CHECK_ARG(szFSPath != nullptr, "((void *)0) != szFSPath")) return -1;
    char dev[64];
    if (DRAVFSVolPathToDevPath(szFSPath, dev, sizeof(dev)) != 0) return -1;
    return DRAVFSGetExtVersion(dev);
}
