/*
 * Describes the volume on an external SATA disk: VolViewStart gathers the basics, then a mounted
 * volume gets its share and the finishing step that uses the mount options.
 */
#include <cerrno>
#include <cstring>

#include "disk/usb/usb_internal.h"
#include "drav/volume_shares.h"

int DRAVSATAGetVolInfo(const char *szDev, DISK_VOL_INFO *pInfo) {
    if (szDev == nullptr || pInfo == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!drav::usb::IsDiskName(szDev)) return -1;
    bool mounted = false;
    std::string options, path;
    int code = drav::usb::VolViewStart(szDev, pInfo, &mounted, &options, &path);
    // Set before the code is tested, so a failed call leaves the name too.
    strcpy(pInfo->displayName, "External SATA Disk");
    if (code != 0) {
        if (code == QLIBC_E_OPEN)
            QLIBC_LOG(LOG_ERR, "Failed to open %s. (errno = %d)", path.c_str(), errno);
        return QLIBC_FAIL(code);
    }
    // An unmounted disk is a success with no share looked up.
    if (!mounted) return 0;
    if (drav::usb::SataShareOfMount(pInfo->mountPoint, pInfo->share, pInfo->sharePath) < 0)
        return -1;
    drav::usb::VolViewFinish(pInfo, options);
    return 0;
}
