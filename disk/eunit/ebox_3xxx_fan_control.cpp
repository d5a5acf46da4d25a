/*
 * Sets the fan level through the two bits of mask 0x420 in the output word.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxFanControl(EBOX_HANDLE *pHandle, int level) {
    using namespace drav::eunit;
    // Several levels share a setting: 2, 3 and 4 give 0x400, while 6 to 9 clear both bits.
    unsigned bits = level == 1 ? 0x420 : level <= 4 ? 0x400 : level == 5 ? 0x20 : 0;
    return Control3xxx(
        pHandle,
        [&] {
            if (level >= 1 && level <= 9) return true;
            QLIBC_LOG(LOG_ERR, "Unsupport fan control");
            return false;
        },
        [&] { return Rebuild3xxxAndWrite(pHandle, 0x420, bits); });
}
