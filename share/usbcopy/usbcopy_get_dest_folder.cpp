#include "core/cxx/log.h"
#include "drav/share_owners.h"
#include "drav_share.h"
#include "share/usbcopy/usbcopy_internal.h"

namespace {

// The stored destination into the buffer: its length plus 1, 0 ("") when it is
// absent or empty, or -1 after the log line.
int ReadDest(int type, char *szBuf, int cbBuf) {
    int got = USBCopyDestFolderKeyGet(type, szBuf, cbBuf);
    if (got < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get destination folder of USB device copy");
        return -1;
    }
    // An empty value is no destination, as an absent key.
    if (got <= 1) {
        szBuf[0] = '\0';
        return 0;
    }
    return got;
}

// The default stored and read back: as ReadDest.
int ResetAndRead(int type, char *szBuf, int cbBuf) {
    if (USBCopySetUSBCopyFolderToDefault(type) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to set destination folder of USB device copy");
        return -1;
    }
    return ReadDest(type, szBuf, cbBuf);
}

}  // namespace

int USBCopyGetDestFolder(int type, char *szBuf, int cbBuf) {
    if (szBuf == nullptr || cbBuf <= 0 || drav::usbcopy::KeysOf(type) == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    int got = ReadDest(type, szBuf, cbBuf);
    if (got == 0) got = ResetAndRead(type, szBuf, cbBuf);
    if (got <= 0) return got < 0 ? -1 : 0;
    DRAVSHARE *pShare = nullptr;
    if (DRAVShareGet(szBuf, &pShare) == 0) {
        drav::SharePtr share(pShare);
        return 0;
    }
    // Only a share that is gone is replaced; a lookup that failed otherwise
    // says nothing about the stored name.
    if (QLIBCErrGet() != DRAV_E_SHARE_NOENT) {
        QLIBC_LOG(LOG_ERR, "Failed to get destination folder of USB device copy");
        return -1;
    }
    return ResetAndRead(type, szBuf, cbBuf) < 0 ? -1 : 0;
}
