/*
 * Narrows the superblock probe to ext3 or ext4: HFS+ and failures both become -1.
 */
#include "storage/storage_internal.h"

int DRAVFSGetExtVersion(const char *szDevPath) {
    int type = DRAVFSGetExtType(szDevPath);
    return type == DRAV_FS_EXT3 || type == DRAV_FS_EXT4 ? type : -1;
}
