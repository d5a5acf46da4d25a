/*
 * Sends the current input word three times through Control3xxx, each time differing only in bit
 * 13.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxPSUBuzzerMute(EBOX_HANDLE *pHandle) {
    using namespace drav::eunit;
    return Control3xxx(
        pHandle, [] { return true; },
        [&] {
            unsigned word = 0;
            if (!DRAVEBox3xxxAllInputInfoGet(pHandle, &word)) return false;
            // A pulse on bit 13 silences the power-supply buzzer.
            bool ok = WordWrite(pHandle, word & ~0x2000u);
            qlibc::PauseUs(10);
            // The write stands before "&& ok", so a failed step does not stop the pulse from
            // ending low.
            ok = WordWrite(pHandle, word | 0x2000u) && ok;
            qlibc::PauseUs(10);
            return WordWrite(pHandle, word & ~0x2000u) && ok;
        });
}
