/*
 * Copies the chip's "deviceid" info entry into a buffer of at least 32 bytes, returning 1 or 0.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxDeviceIdGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf) {
    if (!QLIBC_CHECK_ARG(pHandle != nullptr, "((void *)0) != pHandle")) return 0;
    if (!QLIBC_CHECK_ARG(szBuf != nullptr && cbBuf >= 32, "((void *)0) != szBuf && 32 <= cbBuf"))
        return 0;
    return drav::eunit::InfoKeyGet(pHandle->infoPath, "deviceid", szBuf, cbBuf) ? 1 : 0;
}
