/*
 * Makes the default share the copy destination, or stores an empty destination when that share
 * does not exist; both outcomes return 0.
 */
#include "core/cxx/log.h"
#include "drav/share_owners.h"
#include "drav_share.h"
#include "share/usbcopy/usbcopy_internal.h"

int USBCopySetUSBCopyFolderToDefault(int type) {
    if (drav::usbcopy::KeysOf(type) == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameter");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    char name[492] = {0};
    int exists = CheckUsbDefaultFolderExist(type, name, sizeof name);
    if (exists < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to CheckUsbDefaultFolderExist");
        return -1;
    }
    if (exists == 0) {
        if (USBCopySetDestFolder(type, nullptr) != 0) {
            QLIBC_LOG(LOG_ERR, "USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
            return -1;
        }
        return 0;
    }
    // The check gave only the name. The whole record is needed because USBCopySetDestFolder also
    // reads the share's path to compare sizes while a device is being copied.
    DRAVSHARE *pShare = nullptr;
    if (DRAVShareGet(name, &pShare) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get share naming: %s", name);
        return -1;
    }
    drav::SharePtr share(pShare);
    if (USBCopySetDestFolder(type, share.get()) != 0) {
        QLIBC_LOG(LOG_ERR, "USBCopySetDestFolder(SZK_USBCOPY_FOLDER_DEFAULT) fail");
        return -1;
    }
    return 0;
}
