#include "disk/eunit/eunit_internal.h"

int DRAVEBoxHostInfoDeviceEMIDGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf) {
    if (!QLIBC_CHECK_ARG(pHandle != nullptr, "((void *)0) != pHandle")) return 0;
    if (!QLIBC_CHECK_ARG(szBuf != nullptr && cbBuf >= 32, "((void *)0) != szBuf && 32 <= cbBuf"))
        return 0;
    if (!drav::eunit::InfoKeyGet(pHandle->infoPath, "EMID", szBuf, cbBuf)) {
        QLIBC_LOG(LOG_ERR, "Failed to get EMID of host %u", static_cast<unsigned>(pHandle->host));
        return 0;
    }
    return 1;
}
