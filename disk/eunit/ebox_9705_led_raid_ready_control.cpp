/*
 * Writes bits 2 and 3 of register 20 as a pair, so no earlier mode lingers: 1 gives 0x4, 2 gives
 * 0x8, 0 clears both.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705LedRaidReadyControl(EBOX_HANDLE *pHandle, int mode) {
    using namespace drav::eunit;
    return Control9705(
        pHandle, {20, 1, QLIBC_E_CHILD}, Proceed,
        [&]() -> std::optional<int> {
            if (mode >= 0 && mode <= 2) return std::nullopt;
            return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
        },
        Replace9705(pHandle, 0xc,
                    mode == 1   ? 0x4u
                    : mode == 2 ? 0x8u
                                : 0u));
}
