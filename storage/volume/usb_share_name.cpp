/*
 * Chooses the share name of a mounted USB or card-reader volume. A name stored under the key from
 * ShareMapKey wins; otherwise the name is derived from the mount point, and failing that from a
 * probe of the disk itself.
 */
#include "storage/volume/usb_share_name.h"

#include <cstring>

#include "core/cxx/fixed.h"
#include "drav_storage.h"

namespace drav::usb {

std::string ShareMapKey(const ShareWords &words, const char *szDev, std::string_view mountPoint,
                        int cbGuid) {
    std::string guid(static_cast<size_t>(cbGuid), '\0');
    if (QLIBCFileGetKeyValue(words.szGuidTable, szDev, guid.data(), cbGuid, 0) <= 1) return {};
    // The buffer is cut at its first NUL so that the bar follows the GUID directly.
    guid.resize(strlen(guid.c_str()));
    if (guid.empty()) return {};
    // A GUID "AB12" with a mount point ending in "-2" gives "AB12|2"; without a dash nothing
    // follows the bar.
    size_t dash = mountPoint.rfind('-');
    return guid + "|" +
           std::string(dash == std::string_view::npos ? std::string_view()
                                                      : mountPoint.substr(dash + 1));
}

// True only when the probe finds a backup disk; a stored name, or one read from the mount point,
// gives false.
bool MountShareName(const char *szDev, const ShareAsk &ask, DISK_VOL_INFO *pInfo) {
    const ShareWords &w = *ask.pWords;
    const std::string_view mount(pInfo->mountPoint);
    if (MapShareGet(ShareMapKey(w, szDev, mount, ask.cbGuid), pInfo->share, pInfo->sharePath))
        return false;
    std::string share;
    bool backup = false;
    const size_t at = mount.find(w.szShare), b = mount.find(w.szBackup);
    if (at != std::string_view::npos && ask.fCardReader) {
        share = "sdshare1";
        // Partition 2 becomes "sdshare1-2"; a partNum of 0 or less leaves the name bare.
        if (ask.partNum > 0) share += "-" + std::to_string(ask.partNum);
    } else if (at != std::string_view::npos || b != std::string_view::npos) {
        const bool isShare = at != std::string_view::npos;
        share = mount.substr(isShare ? at : b);
        // A bare word carries the disk's number.
        if (ask.appendNumber >= 0 && (isShare || ask.fAppendBackup) &&
            share == (isShare ? w.szShare : w.szBackup))
            share += std::to_string(ask.appendNumber);
    } else {
        unsigned char sector[512];
        int kind = -1;
        const std::string node = std::string("/dev/") + szDev;
        backup = DRAVUSBBkpIsDevBkpDisk(node.c_str(), sector, &kind) == 0;
        const char *word = backup ? w.szBackup : w.szShare;
        // Only a share that is not a backup gets the volume number. The path below uses the bare
        // word in both cases.
        share = backup ? word : word + std::to_string(VolumeNumber(mount, w.szPrefix));
        qlibc::CopyCut(pInfo->sharePath, std::string(mount) + "/" + word);
    }
    qlibc::CopyCut(pInfo->share, share);
    return backup;
}

}  // namespace drav::usb
