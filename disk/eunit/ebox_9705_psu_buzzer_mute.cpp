/*
 * Writes register 17 three times, each word made of the encoded address and the given value with
 * only bit 5 changing.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705PSUBuzzerMute(EBOX_HANDLE *pHandle) {
    using namespace drav::eunit;
    return Control9705(pHandle, {17, 1, QLIBC_E_CHILD}, Proceed, Proceed,
                       [&](unsigned addr, unsigned value) {
                           // A pulse on bit 5 silences the power-supply buzzer.
                           unsigned off = addr | (value & ~0x20u);
                           bool ok = WordWrite(pHandle, off);
                           qlibc::PauseUs(10);
                           // Written before "&& ok" is looked at, so the bit still returns low
                           // after a failure.
                           ok = WordWrite(pHandle, off | 0x20) && ok;
                           qlibc::PauseUs(10);
                           return WordWrite(pHandle, off) && ok;
                       });
}
