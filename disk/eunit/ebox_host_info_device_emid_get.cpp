/*
 * Fetches the chip's "EMID" entry by way of ChipIdentityGet.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxHostInfoDeviceEMIDGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf) {
    return drav::eunit::ChipIdentityGet(pHandle, "EMID", szBuf, cbBuf);
}
