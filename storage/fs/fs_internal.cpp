/*
 * Maps file system names and statfs magic numbers to the ids the storage code shares, with -1 for
 * an unknown one.
 */
#include <cstring>

#include "storage/storage_internal.h"

namespace drav::storage {

// The index is the id, so the order has to agree with the DRAV_FS_ constants; a name has room for
// 9 characters and its terminator.
const char kFsNames[kFsCount][10] = {"reiserfs", "vfat",    "ext3",    "ext4", "ntfs",
                                     "cifs",     "hfsplus", "iso9660", "udf"};

int FsIdFromName(const char *szName) {
    if (szName == nullptr) return -1;
    for (int id = 0; id < kFsCount; ++id)
        if (strcmp(szName, kFsNames[id]) == 0) return id;
    return -1;
}

// The mask drops the upper bits that sign extension would add to a value such as 0xFF534D42.
// DRAV_FS_EXT4 is never returned, as ext4 shares the ext3 magic.
int FsIdFromMagic(unsigned long magic) {
    switch (magic & 0xFFFFFFFFUL) {
        case 0x25521814:
            return DRAV_FS_REISERFS;
        case 0x4D44:
            return DRAV_FS_VFAT;
        case 0xEF53:
        case 0x6969:
        case 0x01021994:
            return DRAV_FS_EXT3;
        case 0x5346544E:
        case 0x65735546:
            return DRAV_FS_NTFS;
        case 0xFF534D42:
            return DRAV_FS_CIFS;
        case 0x482B:
            return DRAV_FS_HFSPLUS;
        case 0x9660:
            return DRAV_FS_ISO9660;
        case 0x15013346:
            return DRAV_FS_UDF;
        default:
            return -1;
    }
}

}  // namespace drav::storage
