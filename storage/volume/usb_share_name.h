// How the volume views of external disks name the share of a mount: the share
// map, the share and backup words, the disk's own share.
#pragma once

#include <string>
#include <string_view>

#include "disk/usb/usb_internal.h"
#include "drav/volume_shares.h"

namespace drav::usb {

// How the share of an external disk's mount is named.
struct ShareWords {
    const char *szShare;      // "usbshare", "satashare"
    const char *szBackup;     // "usbbackup", "satabackup"
    const char *szGuidTable;  // kUsbGuidTab, kSataGuidTab
    const char *szPrefix;     // "/volumeUSB", "/volumeSATA"
};
inline constexpr ShareWords kUsbWords = {"usbshare", "usbbackup", kUsbGuidTab, "/volumeUSB"};
inline constexpr ShareWords kSataWords = {"satashare", "satabackup", kSataGuidTab, "/volumeSATA"};

// The share map's key of a disk's mount: "<GUID>|<text behind the mount
// point's last '-'>", "<GUID>|" without a '-', empty without a GUID (a value
// of cbGuid - 1 bytes at most in the guid table).
std::string ShareMapKey(const ShareWords &words, const char *szDev, std::string_view mountPoint,
                        int cbGuid);

// What names the share of a disk's mount.
struct ShareAsk {
    const ShareWords *pWords;
    int cbGuid;          // room for the disk's GUID in the guid table
    int appendNumber;    // put behind a bare share word, -1 none
    bool fAppendBackup;  // and behind a bare backup word
    bool fCardReader;    // a card reader's share word is "sdshare1" and its partition
    int partNum;
};
// The share of a mounted disk, into pInfo's share (and share path where the
// map or the disk's own share word gives one), from the share map, else the
// share word or backup word in its mount point, else the disk's own share
// ("<backup word>" for a backup disk, else the share word and the number
// behind the volume prefix). True when the disk was found a backup disk.
bool MountShareName(const char *szDev, const ShareAsk &ask, DISK_VOL_INFO *pInfo);

}  // namespace drav::usb
