/*
 * Reads the stored destination name of a copy type; the file reader's result is passed on
 * unchanged.
 */
#include "core/cxx/log.h"
#include "drav_share.h"
#include "share/usbcopy/usbcopy_internal.h"

int USBCopyDestFolderKeyGet(int type, char *szBuf, int cbBuf) {
    const drav::usbcopy::Keys *keys = drav::usbcopy::KeysOf(type);
    if (keys == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    return QLIBCFileGetKeyValue(drav::usbcopy::kInfoConf, keys->dest, szBuf, cbBuf, 0);
}
