/*
 * Builds the view of one external disk and its mounted partitions. DRAVVolPartsInfoGetByDev
 * settles the disk's number and display name, then walks the mount lines and lets EntryFill lay
 * each line of this disk into the next free entry. EntryFill reads the number from the same
 * record, so it must be set before the walk. Only a disk without mounted partitions is probed for
 * the backup layout, and the disk's total size comes last.
 */
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "drav_storage.h"
#include "storage/storage_internal.h"
#include "storage/volume/usb_share_name.h"

namespace {

constexpr char kSdCard[] = "SD Card ";
constexpr char kUsbDisk[] = "USB Disk ";
constexpr char kSataDisk[] = "External SATA Disk";

// The partition number behind the disk's name in a mount's device field
// (empty: the whole disk, -1). SAS models name partitions "<disk>p<n>".
int PartitionNumber(std::string_view suffix) {
    if (suffix.empty()) return -1;
    // A 'p' counts as the separator only with a digit behind it: "p12" gives 12 and "1" gives 1.
    // SAS models accept the 'p' form alone.
    const bool p =
        suffix[0] == 'p' && suffix.size() > 1 && isdigit(static_cast<unsigned char>(suffix[1]));
    if (QLIBCINFOSupportSas() != 0 && !p) {
        QLIBC_LOG(LOG_ERR,
                  "partition format is not as expect [diskname]p[partition number], ex: sata1p1");
        return -1;
    }
    // A name ending in a digit takes 'p' before the number on every model.
    std::string digits(suffix.substr(p ? 1 : 0));
    return atoi(digits.c_str());
}

// One mounted partition of the disk from its mount line.
void EntryFill(const char *szDisk, const drav::usb::MountLine &m, int partNum, bool usb,
               bool cardReader, const DRAVVOLPARTSINFO &disk, DRAVVOLPARTENTRY *pEntry,
               bool *pBackupDisk) {
    pEntry->partNum = partNum;
    // Filled as a volume view, then laid into the entry's members of the same names.
    DISK_VOL_INFO view = {};
    DISK_VOL_INFO *v = &view;
    qlibc::CopyCut(v->mountPoint, m.dir);
    qlibc::CopyCut(v->fsType, drav::usb::ShownFsType(m.type));
    // Only USB disks pass their number on; SATA passes -1 for none. The call below stands left of
    // the ||, so it names the share of every partition even after an earlier one has marked the
    // disk as backup.
    const drav::usb::ShareAsk ask = {usb ? &drav::usb::kUsbWords : &drav::usb::kSataWords,
                                     1024,
                                     usb ? disk.number : -1,
                                     usb,
                                     cardReader,
                                     partNum};
    *pBackupDisk = drav::usb::MountShareName(szDisk, ask, v) || *pBackupDisk;
    const char *text = cardReader ? kSdCard : usb ? kUsbDisk : kSataDisk;
    const int number = cardReader ? 1 : disk.number;
    // Disk 2 reads "USB Disk 2" when mounted whole and "USB Disk 2 Partition 3" for its third
    // partition. A card reader is numbered 1 whatever its disk number.
    if (partNum == -1)
        snprintf(v->displayName, sizeof(v->displayName), "%s%d", text, number);
    else
        snprintf(v->displayName, sizeof(v->displayName), "%s%d Partition %d", text, number,
                 partNum);
    v->status = drav::usb::VolumeSizesGet(v->mountPoint, &v->sizeMiB, &v->usedMiB, true)
                    ? DISK_VOL_STATUS_NORMAL
                    : DISK_VOL_STATUS_ERROR;
    // Comes after the size test, so a mount flagged corrupt keeps that status whether or not its
    // sizes could be read.
    if (m.options.find("corrupt") != std::string_view::npos) v->status = DISK_VOL_STATUS_CORRUPT;
    pEntry->sizeMiB = v->sizeMiB;
    pEntry->usedMiB = v->usedMiB;
    pEntry->status = v->status;
    // The copies below take their lengths from the view, so an entry member of another size would
    // be overrun or left partly filled.
    static_assert(sizeof(pEntry->share) == sizeof(v->share) &&
                  sizeof(pEntry->mountPoint) == sizeof(v->mountPoint));
    memcpy(pEntry->share, v->share, sizeof(v->share));
    memcpy(pEntry->sharePath, v->sharePath, sizeof(v->sharePath));
    memcpy(pEntry->fsType, v->fsType, sizeof(v->fsType));
    memcpy(pEntry->displayName, v->displayName, sizeof(v->displayName));
    memcpy(pEntry->mountPoint, v->mountPoint, sizeof(v->mountPoint));
    pEntry->mounted = 1;
}

}  // namespace

int DRAVVolPartsInfoGetByDev(const char *szDisk, DRAVVOLPARTSINFO *pInfo, int fUSB) {
    if (szDisk == nullptr || pInfo == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!drav::usb::IsDiskName(szDisk)) return -1;
    const bool usb = fUSB != 0;
    const bool cardReader = DRAVUSBIsCardReader(szDisk) > 0;
    memset(pInfo, 0, sizeof(*pInfo));
    // Zero could pass for a disk number, so "not found" is -1 from the start.
    pInfo->number = -1;
    const std::string node = std::string("/dev/") + szDisk;
    if (usb) {
        uint64_t sizeMiB = 0;
        unsigned char sector[512];
        if (DRAVDiskUSBGetInfo(szDisk, &sizeMiB) != 0) pInfo->status = DISK_VOL_STATUS_ERROR;
        if (DRAVReadOneSectorFromDev(node.c_str(), 0, sector) != 0)
            pInfo->status = DISK_VOL_STATUS_ERROR;
    }
    const char *text = cardReader ? kSdCard : usb ? kUsbDisk : kSataDisk;
    int number = -1;
    // A missing number does not end the call: the disk is marked as in error, shown by its bare
    // text, and its partitions are still listed.
    if (DRAVDiskDevGetPostfixNumber(szDisk, &number, usb ? DISK_PORT_USB : DISK_PORT_ESATA) != 0) {
        QLIBC_LOG(LOG_ERR, "Dev:%s cannot find PostfixNumber.", szDisk);
        pInfo->status = DISK_VOL_STATUS_ERROR;
        qlibc::CopyCut(pInfo->displayName, text);
    } else {
        pInfo->number = number;
        snprintf(pInfo->displayName, sizeof(pInfo->displayName), "%s%d", text,
                 cardReader ? 1 : number);
    }

    qlibc::SzListPtr lines;
    std::string path;
    int code = drav::usb::MountLinesRead(2048, &lines, &path);
    if (code != 0) {
        if (code == QLIBC_E_OPEN)
            QLIBC_LOG(LOG_ERR, "Failed to open %s. (errno = %d)", path.c_str(), errno);
        return QLIBC_FAIL(code);
    }
    bool backupDisk = false;
    // Mount lines beyond DRAV_VOLPARTS_MAX matches are dropped, which keeps the entry index inside
    // the array.
    for (int i = 0; i < lines->nItem && pInfo->nPart < DRAV_VOLPARTS_MAX; ++i) {
        drav::usb::MountLine m;
        std::string_view suffix;
        if (!drav::usb::MountLineParse(QLIBCSzListGet(lines.get(), i), &m) ||
            !drav::usb::MountDeviceIsDisk(m.device, szDisk, &suffix))
            continue;
        DRAVVOLPARTENTRY *entry = &pInfo->entry[pInfo->nPart];
        EntryFill(szDisk, m, PartitionNumber(suffix), usb, cardReader, *pInfo, entry, &backupDisk);
        // Points into this record's own entry, so a plain copy of the record would still refer to
        // the shares of the original.
        pInfo->shareName[pInfo->nPart] = entry->share;
        ++pInfo->nPart;
    }
    if (backupDisk) pInfo->backup = 1;
    // With nothing mounted there is no share to tell a backup disk by, so the raw layout is read
    // instead.
    if (pInfo->nPart == 0) {
        pInfo->status = DISK_VOL_STATUS_NORMAL;
        unsigned char sector[512];
        int kind = -1;
        if (DRAVUSBBkpIsDevBkpDisk(node.c_str(), sector, &kind) == 0) {
            pInfo->backup = 1;
            // The kind can be -1 for a Linux partition of no known type; the range test keeps it
            // from indexing the name table.
            if (kind >= DRAV_FS_REISERFS && kind <= DRAV_FS_NTFS)
                qlibc::CopyCut(pInfo->fsType, drav::storage::kFsNames[kind]);
        }
    }
    uint64_t sectors = 0;
    if (DRAVDiskSizeGet(node.c_str(), &sectors) > 0) {
        // 2048 sectors of 512 bytes make one MiB, so 4096000 sectors give 2000.
        pInfo->sizeMiB = sectors / 2048;
        pInfo->usedMiB = 0;
    } else {
        // The size keeps the 0 from the clearing above, and the call still succeeds.
        QLIBC_LOG(LOG_ERR, "failed to get disk '%s' size", szDisk);
    }
    return 0;
}
