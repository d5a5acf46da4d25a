#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/cxx/fixed.h"
#include "disk/usb/usb_internal.h"
#include "drav_storage.h"
#include "storage/storage_internal.h"

namespace {

constexpr char kApplying[] = "/tmp/usbdiskapplying";
constexpr uint64_t kMiB = 1u << 20;

// Whether the disk may be written now: no check, format or set-up of it runs
// (a state file that cannot be read counts as one that runs).
bool ApplyingGood(const char *szDisk) {
    char state[32] = "";
    if (QLIBCFileGetKeyValue(kApplying, szDisk, state, sizeof(state), 0) < 0) {
        QLIBC_LOG_OP_SP(LOG_ERR, __FILE_NAME__, " Failed to get usb disk [%s] status", szDisk);
        return false;
    }
    for (const char *bad : {"fail", "fsck", "formatting", "init"})
        if (strcmp(state, bad) == 0) return false;
    return true;
}

// The enumeration's list, with the nodes put in front.
struct VolList {
    DRAVVOLINFOLIST *head = nullptr;
    bool fFirstOnly = false;
    // Whether the enumeration ends: the first volume was asked and is there.
    bool Done() const { return fFirstOnly && head != nullptr; }
};

// What a node stands for: a mounted partition, or a whole USB or eSATA disk
// (file-system id 0; an eSATA disk is number 0).
enum class Whole { kNo, kUsb, kSata };

// A node of a mounted external volume at the mount point, put in front of the
// list; false (logged) when it cannot be made.
bool AddNode(VolList *pList, const char *szMountPoint, const FS_INFO &fs, uint64_t sizeMiB,
             uint64_t usedMiB, Whole whole, const char *szDevice, bool writable) {
    auto *node = static_cast<DRAVVOLINFOLIST *>(calloc(1, sizeof(DRAVVOLINFOLIST)));
    if (node == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to malloc DRAVVOLINFOLIST (%zd)", sizeof(DRAVVOLINFOLIST));
        return false;
    }
    DRAV_VOLUME_ID id;
    if (DRAVVolumeTypeGet(szMountPoint, &id) != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to check volume type: path = %s, errno=0x%X\n", szMountPoint,
                  QLIBCErrGet());
        free(node);
        return false;
    }
    node->number = whole == Whole::kSata ? 0 : id.number;
    node->kind = whole == Whole::kNo    ? id.kind
                 : whole == Whole::kUsb ? DRAV_VOLUME_USB
                                        : DRAV_VOLUME_ESATA;
    node->fsId = whole == Whole::kNo ? fs.fsId : 0;
    node->mounted = 1;
    qlibc::CopyCut(node->path, szMountPoint);
    if (szDevice != nullptr) qlibc::CopyCut(node->device, szDevice);
    node->freeBytes = (sizeMiB - usedMiB) * kMiB;
    node->totalBytes = sizeMiB * kMiB;
    node->writable = writable && fs.mode != DRAV_FS_MODE_RO ? 1 : 0;
    node->next = pList->head;
    pList->head = node;
    return true;
}

using FsInfoPtr = qlibc::Owner<FS_INFO, FSInfoFree>;

// The file system mounted at the point: 1 with *pFs, 0 not mounted, -1 logged.
int MountedFs(const char *szMountPoint, FsInfoPtr *pFs) {
    FS_INFO *fs = nullptr;
    if (FSInfoGet(szMountPoint, &fs) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to FSInfoGet (%s)", szMountPoint);
        return -1;
    }
    pFs->reset(fs);
    return fs != nullptr ? 1 : 0;
}

// The nodes of a partitioned disk's mounted entries; false when the part ends.
bool AddParts(VolList *pList, const char *szDisk, const DRAVVOLPARTSINFO &parts) {
    const bool good = ApplyingGood(szDisk);
    for (int i = 0; i < parts.nPart; ++i) {
        const DRAVVOLPARTENTRY &e = parts.entry[i];
        FsInfoPtr fs;
        int rc = MountedFs(e.mountPoint, &fs);
        if (rc < 0) return false;
        if (rc == 0) continue;
        bool writable = e.mounted != 0 && e.status != DISK_VOL_STATUS_CORRUPT &&
                        e.status != DISK_VOL_STATUS_ERROR && good;
        if (!AddNode(pList, e.mountPoint, *fs, e.sizeMiB, e.usedMiB, Whole::kNo, szDisk, writable))
            return false;
        pList->head->mounted = e.mounted;
        if (pList->Done()) return false;
    }
    return true;
}

// One external disk: its partitions, or the disk as one volume. False when
// the part ends (on the eSATA side also at a whole disk that is not mounted).
bool AddDisk(VolList *pList, const char *szDisk, const DISK_VOL_INFO &vol, DRAVVOLPARTSINFO *pParts,
             bool usb) {
    if (DRAVVolPartsInfoGetByDev(szDisk, pParts, usb ? 1 : 0) != 0) return true;
    if (pParts->nPart > 0) return AddParts(pList, szDisk, *pParts);
    FsInfoPtr fs;
    int rc = MountedFs(vol.mountPoint, &fs);
    if (rc < 0) return false;
    if (rc == 0) return usb;
    bool writable = vol.status != DISK_VOL_STATUS_CORRUPT && ApplyingGood(szDisk);
    if (usb) {
        uint64_t sizeMiB = 0;
        writable = writable && DRAVDiskUSBGetInfo(szDisk, &sizeMiB) == 0;
    } else {
        writable = writable && vol.status != DISK_VOL_STATUS_ERROR;
    }
    if (!AddNode(pList, vol.mountPoint, *fs, vol.sizeMiB, vol.usedMiB,
                 usb ? Whole::kUsb : Whole::kSata, usb ? szDisk : nullptr, writable))
        return false;
    return !pList->Done();
}

bool IsBackupDisk(const char *szDisk) {
    unsigned char sector[512];
    int kind = -1;
    return DRAVUSBBkpIsDevBkpDisk((std::string("/dev/") + szDisk).c_str(), sector, &kind) == 0;
}

void UsbPart(VolList *pList, DRAVVOLPARTSINFO *pParts) {
    int needed = 0;
    int count = DRAVUSBDevEnum(DRAV_USB_KIND_DISK, nullptr, 0, &needed);
    if (count < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum USB device.");
        return;
    }
    if (count == 0) return;
    qlibc::MallocPtr<char> names(static_cast<char *>(calloc(1, static_cast<size_t>(needed))));
    if (!names) {
        QLIBC_LOG(LOG_ERR, "Failed to calloc(%d).", needed);
        return;
    }
    int filled = DRAVUSBDevEnum(DRAV_USB_KIND_DISK, names.get(), needed, &needed);
    if (filled < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum USB device.");
        return;
    }
    if (filled < count) count = filled;
    for (int i = 0; i < count; ++i) {
        const char *disk = nullptr;
        memcpy(&disk, names.get() + i * sizeof(char *), sizeof(disk));
        USB_DEV_INFO dev;
        if (DRAVUSBDevGetInfo(disk, &dev) != 0) continue;
        DISK_VOL_INFO vol;
        if (DRAVDiskUSBDevGetVolInfo(disk, &vol) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get USB volume info.");
            return;
        }
        if (IsBackupDisk(disk)) continue;
        if (!AddDisk(pList, disk, vol, pParts, true)) return;
    }
}

void SataPart(VolList *pList, DRAVVOLPARTSINFO *pParts) {
    if (DRAVSATADevIsExist() != 1) return;
    qlibc::SzListPtr disks(QLIBCSzListAlloc(1024));
    if (!disks) return;
    if (DRAVExternalDiskPortEnum(DISK_PORT_ESATA, qlibc::InOut(disks)) != 0) return;
    // No eSATA port listed: the one disk of older models.
    if (disks->nItem == 0 && QLIBCSzListPush(qlibc::InOut(disks), "hdc") < 0) return;
    for (int i = 0; i < disks->nItem; ++i) {
        const char *disk = QLIBCSzListGet(disks.get(), i);
        DISK_VOL_INFO vol;
        if (DRAVSATAGetVolInfo(disk, &vol) != 0) continue;
        if (IsBackupDisk(disk)) return;
        if (!AddDisk(pList, disk, vol, pParts, false)) return;
    }
}

}  // namespace

DRAVVOLINFOLIST *DRAVMountVolAllEnum(int fFirstOnly, unsigned kindMask) {
    if (kindMask == 0) kindMask = DRAV_VOLUME_INTERNAL;
    VolList list;
    list.fFirstOnly = fFirstOnly != 0;
    if (kindMask & (DRAV_VOLUME_INTERNAL | DRAV_VOLUME_INTERNAL_X))
        list.head = DRAVMountVolInfoEnum(fFirstOnly);
    if (list.Done() || (kindMask & (DRAV_VOLUME_USB | DRAV_VOLUME_ESATA)) == 0) return list.head;
    // One record of a disk's partitions serves every disk.
    std::unique_ptr<DRAVVOLPARTSINFO> parts(new (std::nothrow) DRAVVOLPARTSINFO);
    if (!parts) {
        QLIBC_LOG(LOG_ERR, "Failed to calloc(%zd).", sizeof(DRAVVOLPARTSINFO));
        return list.head;
    }
    if (kindMask & DRAV_VOLUME_USB) UsbPart(&list, parts.get());
    if (list.Done()) return list.head;
    if (kindMask & DRAV_VOLUME_ESATA) SataPart(&list, parts.get());
    return list.head;
}
