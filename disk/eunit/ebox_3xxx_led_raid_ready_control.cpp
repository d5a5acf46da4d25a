/*
 * Sets the raid ready LED through mask 0x1800: mode 1 sets 0x800, mode 2 sets 0x1000, and mode 0
 * clears both.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxLedRaidReadyControl(EBOX_HANDLE *pHandle, int mode) {
    using namespace drav::eunit;
    const unsigned bits = mode == 1 ? 0x800 : mode == 2 ? 0x1000 : 0;
    return Control3xxx(
        pHandle,
        [&] {
            if (mode >= 0 && mode <= 2) return true;
            QLIBC_LOG(LOG_ERR, "Unsupport raid ready led control");
            return false;
        },
        [&] { return Rebuild3xxxAndWrite(pHandle, 0x1800, bits); });
}
