/*
 * Switches the disk status LEDs together through the five bits of mask 0x1f: mode 4 sets them,
 * mode 3 clears them.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxLedDiskStatusAllControl(EBOX_HANDLE *pHandle, int mode) {
    using namespace drav::eunit;
    return Control3xxx(
        pHandle,
        [&] {
            if (mode == 3 || mode == 4) return true;
            QLIBC_LOG(LOG_ERR, "Unsupport disk status led control");
            return false;
        },
        [&] { return Rebuild3xxxAndWrite(pHandle, 0x1f, mode == 4 ? 0x1f : 0); });
}
