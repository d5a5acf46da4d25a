/*
 * Copies the chip's "drav_device_list" entry; the minimum of 128 bytes equals the buffer
 * DRAVEBoxUnitDiskPathGet offers for one chip.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxDiskPathGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf) {
    if (!QLIBC_CHECK_ARG(pHandle != nullptr, "((void *)0) != pHandle")) return 0;
    if (!QLIBC_CHECK_ARG(szBuf != nullptr && cbBuf >= 128, "((void *)0) != szBuf && 128 <= cbBuf"))
        return 0;
    return drav::eunit::InfoKeyGet(pHandle->infoPath, "drav_device_list", szBuf, cbBuf) ? 1 : 0;
}
