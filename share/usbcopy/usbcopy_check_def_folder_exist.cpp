/*
 * Looks for the default share and copies out its name: 1 when it exists, 0 when there is none, -1
 * on failure. The type is only checked, as both types share one default.
 */
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "drav/share_owners.h"
#include "drav_share.h"
#include "share/usbcopy/usbcopy_internal.h"

int CheckUsbDefaultFolderExist(int type, char *szBuf, int cbBuf) {
    if (szBuf == nullptr || cbBuf <= 0 || drav::usbcopy::KeysOf(type) == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameter");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    DRAVSHARE *pShare = nullptr;
    if (DRAVShareGet(drav::usbcopy::kDefaultShare, &pShare) != 0)
        return QLIBCErrGet() == DRAV_E_SHARE_NOENT ? 0 : -1;
    // Owned from here, so both returns below free the record.
    drav::SharePtr share(pShare);
    // The name as the share record spells it.
    if (!qlibc::CopyWhole(szBuf, static_cast<size_t>(cbBuf), share->szName)) {
        QLIBC_LOG(LOG_ERR, "Bad parameter");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    return 1;
}
