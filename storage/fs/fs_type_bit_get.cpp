/*
 * Turns a file system name into its mask bit: "ext3" has id 2 and gives 4, an unknown name gives
 * 0.
 */
#include "storage/storage_internal.h"

int DRAVFSTypeBitGet(const char *szFSName) {
    int id = drav::storage::FsIdFromName(szFSName);
    return id < 0 ? 0 : 1 << id;
}
