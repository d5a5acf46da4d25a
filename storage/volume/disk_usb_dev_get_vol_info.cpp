/*
 * Fills the volume record of one USB disk. The shared USB helpers start the view and tell whether
 * the disk is mounted; its number, names and closing details are then added to the same record.
 */
#include <cerrno>
#include <cstring>
#include <cstdio>

#include "drav_storage.h"
#include "storage/volume/usb_share_name.h"

int DRAVDiskUSBDevGetVolInfo(const char *szDev, DISK_VOL_INFO *pInfo) {
    constexpr char kFunc[] = "DRAVDiskUSBDevGetVolInfo";
    if (szDev == nullptr || pInfo == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!drav::usb::IsDiskName(szDev)) return -1;
    bool mounted = false;
    std::string options, path;
    int code = drav::usb::VolViewStart(szDev, pInfo, &mounted, &options, &path);
    if (code != 0) {
        if (code == QLIBC_E_OPEN)
            QLIBC_LOG_OP(LOG_ERR, kFunc, ": Failed to open %s. (errno = %d)\n", path.c_str(),
                         errno);
        return QLIBC_FAIL(code);
    }
    int n = 0;
    if (mounted) {
        // A mounted disk takes its number from the mount point, an unmounted one from its device
        // name.
        n = drav::usb::VolumeNumber(pInfo->mountPoint, drav::usb::kUsbWords.szPrefix);
        drav::usb::MountShareName(szDev, {&drav::usb::kUsbWords, 256, n, false, false, 0}, pInfo);
    } else if (DRAVDiskDevGetPostfixNumber(szDev, &n, DISK_PORT_USB) != 0) {
        QLIBC_LOG(LOG_ERR, "Dev:%s cannot find PostfixNumber.\n", szDev);
        // A disk without a number is still reported, with an error status and a return of 0,
        // because DRAVMountVolAllEnum ends its USB pass when this call fails.
        strcpy(pInfo->displayName, "USB Crashed disk");
        pInfo->status = DISK_VOL_STATUS_ERROR;
        return 0;
    }
    snprintf(pInfo->displayName, sizeof(pInfo->displayName), "%s%d", "USB Disk ", n);
    if (mounted) drav::usb::VolViewFinish(pInfo, options);
    return 0;
}
