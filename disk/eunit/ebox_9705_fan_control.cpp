/*
 * Turns a fan level into the two low bits of register 20: 1 gives 3, 2 to 4 give 2, 5 gives 1, and
 * 6 to 9 give 0.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705FanControl(EBOX_HANDLE *pHandle, int level) {
    using namespace drav::eunit;
    return Control9705(
        pHandle, {20, 1, QLIBC_E_CHILD}, Proceed,
        [&]() -> std::optional<int> {
            if (level >= 1 && level <= 9) return std::nullopt;
            return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
        },
        Replace9705(pHandle, 0x3,
                    level == 1   ? 3u
                    : level <= 4 ? 2u
                    : level == 5 ? 1u
                                 : 0u));
}
