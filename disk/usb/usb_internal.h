// Helpers shared by the USB and eSATA modules and the external-volume code.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/file.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "drav_disk.h"

namespace drav::usb {

inline constexpr char kUsbTab[] = "/tmp/usbtab";
inline constexpr char kSataTab[] = "/tmp/satatab";
inline constexpr char kUsbGuidTab[] = "/tmp/usbguidtab";
inline constexpr char kSataGuidTab[] = "/tmp/esataguidtab";

// The device name of a table line: its first token, split at " =\t\n"; empty
// when it is shorter than two characters or holds a '/' (no device's name).
std::string_view TableName(std::string_view line);

// Calls fn(name) for the device name of every line of a device table until fn
// returns false: 0 (also when the table does not open: no devices), or
// 0x0A00 when the table could not be read to its end.
template <class Fn>
int ForEachTableName(const char *szTable, Fn &&fn) {
    int code = qlibc::file::ReadLines(szTable, [&](std::string_view line) {
        std::string_view name = TableName(line);
        if (name.empty()) return qlibc::file::Visit::kNext;
        return fn(name) ? qlibc::file::Visit::kNext : qlibc::file::Visit::kStop;
    });
    return code == QLIBC_E_OPEN ? 0 : code;
}

// One line of the mount table, when it has exactly six fields (split at blanks
// and tabs) and is no "aufs" mount.
struct MountLine {
    std::string_view device, dir, type, options;
};
bool MountLineParse(std::string_view line, MountLine *pOut);

// Whether a mount's device field is the disk's node or one of its partitions:
// "/dev/<disk>" followed by the end or the partition suffix (digits behind a
// name ending in a letter, 'p' and digits behind one ending in a digit), so that
// sdg never takes sdga1's mount nor usb1 usb10's. The suffix in *pSuffix.
bool MountDeviceIsDisk(std::string_view device, std::string_view disk, std::string_view *pSuffix);

// The lines of the mount table (the platform's, core/platform/mount_table.h)
// into a new list of cbList bytes: 0, or the error code (0x0200, 0x0900) with
// its path in *pPath for the caller's log line.
int MountLinesRead(int cbList, qlibc::SzListPtr *pList, std::string *pPath);

// The file-system type a mount line shows to users: "fuseblk" is "ntfs".
std::string_view ShownFsType(std::string_view type);

// The number behind a volume prefix ("/volumeUSB12/usbshare" and "/volumeUSB"
// give 12), read up to the next '/'; 0 when no digits follow.
int VolumeNumber(std::string_view mountPoint, std::string_view prefix);

// The volume view's sizes from statfs of the mount point, each rounded up to a
// whole MiB (used = size minus the space available to users); false when
// statfs fails, and both sizes are then 0.
// fUsedFromAvail: used = size minus the available space rounded up on its own.
bool VolumeSizesGet(const char *szMountPoint, uint64_t *pSizeMiB, uint64_t *pUsedMiB,
                    bool fUsedFromAvail = false);

// The disk name checks of the volume views: a name that goes after "/dev/".
bool IsDiskName(const char *szDev, std::source_location where = std::source_location::current());

// The start of a volume view: the record cleared, status 2 when the disk's size
// or first sector cannot be read, and the mount point (also the share path)
// and shown type of the disk's first mount line with its options. 0, with
// *pMounted telling whether a line was found; else the error code of a mount
// table that cannot be read (0x0200, 0x0900; errno kept, its path in *pPath).
int VolViewStart(const char *szDev, DISK_VOL_INFO *pInfo, bool *pMounted, std::string *pOptions,
                 std::string *pPath);
// The end of a mounted volume's view: status 1 for the option "corrupt", and
// the sizes (status 2 and no sizes when statfs fails).
void VolViewFinish(DISK_VOL_INFO *pInfo, const std::string &options);

}  // namespace drav::usb
