/*
 * Tells whether a whole disk carries the backup layout, from its raw sectors and without mounting
 * it. DRAVUSBBkpIsDevBkpDisk reads the boot sector, tests the first partition's type and start,
 * picks the file system kind (LinuxKind for a Linux partition), and leaves the last word to
 * DRAVUSBBkpMarkCheck.
 */
#include <cstdint>
#include <cstring>

#include "core/cxx/log.h"
#include "drav_disk.h"
#include "drav_storage.h"

namespace {

// The kind of a Linux backup partition: the appliance's reiserfs variant, an
// ext version, else the factory default when it is one of those.
int LinuxKind(const char *szPart) {
    if (DRAVFSIsDravRs2Fs(szPart) == 1) return DRAV_FS_REISERFS;
    int ext = DRAVFSGetExtVersion(szPart);
    if (ext == DRAV_FS_EXT3 || ext == DRAV_FS_EXT4) return ext;
    char dflt[16] = "";
    if (QLIBCFileGetKeyValue("/etc.defaults/dravinfo.conf", "defaultfs", dflt, sizeof(dflt), 0) <=
        0)
        strcpy(dflt, "reiserfs");
    int id = DRAVFSGetFSIdByName(dflt);
    return id == DRAV_FS_REISERFS || id == DRAV_FS_EXT3 || id == DRAV_FS_EXT4 ? id : -1;
}

}  // namespace

// 0 for a backup disk, -1 for any other disk and for a failure alike. pBuf needs room for a sector
// and is read into again by the mark check. *pFsKind is set before that check, so it counts only
// when the result is 0.
int DRAVUSBBkpIsDevBkpDisk(const char *szDevPath, unsigned char *pBuf, int *pFsKind) {
    if (szDevPath == nullptr || pBuf == nullptr || pFsKind == nullptr) return -1;
    if (DRAVReadOneSectorFromDev(szDevPath, 0, pBuf) != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVReadOneSectorFromDev failed. szDevPath=[%s], errno=[0x%04X]",
                  szDevPath, QLIBCErrGet());
        return -1;
    }
    if (pBuf[510] != 0x55 || pBuf[511] != 0xAA) {
        QLIBC_LOG(LOG_DEBUG, "No DOS signature.");
        return -1;
    }
    const unsigned char *entry = pBuf + 446;
    const unsigned char type = entry[4];
    if (type != 0x07 && type != 0x0B && type != 0x83) {
        QLIBC_LOG(LOG_DEBUG, "partition type is neither NTFS, FAT nor Linux.");
        return -1;
    }
    // The start sector is stored low byte first: C1 3E 00 00 gives 0xC1 + 0x3E00 = 16065. The
    // casts keep the shift by 24 out of signed int.
    uint32_t start = static_cast<uint32_t>(entry[8]) | static_cast<uint32_t>(entry[9]) << 8 |
                     static_cast<uint32_t>(entry[10]) << 16 |
                     static_cast<uint32_t>(entry[11]) << 24;
    if (start != 16065) return -1;
    if (type == 0x07) {
        *pFsKind = DRAV_FS_NTFS;
    } else if (type == 0x0B) {
        *pFsKind = DRAV_FS_VFAT;
    } else {
        char part[4096];
        if (DRAVDiskDevicePartitionPathGet(szDevPath, 1, part, sizeof(part)) != 0) return -1;
        *pFsKind = LinuxKind(part);
    }
    return DRAVUSBBkpMarkCheck(szDevPath, pBuf);
}
