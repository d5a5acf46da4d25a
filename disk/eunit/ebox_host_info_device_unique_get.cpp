/*
 * Fetches the chip's "Unique" entry by way of ChipIdentityGet.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxHostInfoDeviceUniqueGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf) {
    return drav::eunit::ChipIdentityGet(pHandle, "Unique", szBuf, cbBuf);
}
