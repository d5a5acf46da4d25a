/*
 * Moves a copy destination off a deleted share: 1 when it was changed, 0 when it named another
 * share, -1 on failure.
 */
#include <cstring>

#include "core/cxx/log.h"
#include "drav_share.h"
#include "share/usbcopy/usbcopy_internal.h"

int USBCopyResetShareFolder(int type, const char *szDest, const char *szDeletedName) {
    if (szDest == nullptr || szDeletedName == nullptr || drav::usbcopy::KeysOf(type) == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameter");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // The match is by exact bytes: deleting "Photo" leaves a destination stored as "photo" alone.
    if (strcmp(szDest, szDeletedName) != 0) return 0;
    if (strcmp(szDest, drav::usbcopy::kDefaultShare) != 0)
        return USBCopySetUSBCopyFolderToDefault(type) == 0 ? 1 : -1;
    // The default itself is gone: no destination until one is chosen.
    if (USBCopySetDestFolder(type, nullptr) != 0) {
        QLIBC_LOG(LOG_ERR, "USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
        return -1;
    }
    return 1;
}
