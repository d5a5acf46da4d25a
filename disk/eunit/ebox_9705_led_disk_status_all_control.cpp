/*
 * Switches the five low bits of register 17 together: mode 4 sets them, mode 3 clears them, and
 * other modes are refused.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705LedDiskStatusAllControl(EBOX_HANDLE *pHandle, int mode) {
    using namespace drav::eunit;
    return Control9705(
        pHandle, {17, 1, 0}, Proceed,
        [&]() -> std::optional<int> {
            if (mode == 3 || mode == 4) return std::nullopt;
            return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
        },
        Replace9705(pHandle, 0x1f, mode == 4 ? 0x1fu : 0u));
}
