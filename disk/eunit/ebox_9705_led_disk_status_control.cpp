/*
 * Sets (mode 4) or clears (mode 3) the one bit of register 17 that belongs to a disk; index 2
 * works on 0x4.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705LedDiskStatusControl(EBOX_HANDLE *pHandle, int mode, unsigned index) {
    using namespace drav::eunit;
    return Control9705(
        pHandle, {17, 1, kErrNoSlot},
        [&]() -> std::optional<int> {
            if (pHandle->ops.MaxDiskGet == nullptr) return QLIBC_FAIL_AS(kErrNoSlot, 0);
            int n = pHandle->ops.MaxDiskGet(pHandle);
            // No disks, or an index past the last one, ends the call with 0 and sets no error
            // here.
            if (n == 0 || index >= static_cast<unsigned>(n)) return 0;
            return std::nullopt;
        },
        [&]() -> std::optional<int> {
            if (mode == 3 || mode == 4) return std::nullopt;
            return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
        },
        Replace9705(pHandle, 1u << index, mode == 4 ? 1u << index : 0u));
}
