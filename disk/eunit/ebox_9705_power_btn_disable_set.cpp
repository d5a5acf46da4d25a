/*
 * Sets bit 5 of register 20 to disable the power button and clears it to enable it.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705PowerBtnDisableSet(EBOX_HANDLE *pHandle, int disable) {
    using namespace drav::eunit;
    return Control9705(
        pHandle, {20, 1, QLIBC_E_CHILD}, Proceed,
        [&]() -> std::optional<int> {
            if (pHandle->ops.IsPowerBtnDisabled == nullptr) return QLIBC_FAIL_AS(kErrNoSlot, 0);
            int current = pHandle->ops.IsPowerBtnDisabled(pHandle);
            if (current == -1) return QLIBC_FAIL_AS(QLIBC_E_CHILD, 0);
            // The button is already as wanted, which counts as success and needs no write.
            if (current == (disable ? 1 : 0)) return 1;
            return std::nullopt;
        },
        Replace9705(pHandle, 0x20, disable ? 0x20u : 0u));
}
