#include "disk/eunit/eunit_internal.h"

int DRAVEBox9705WhichFanErr(EBOX_HANDLE *pHandle, unsigned *pReg) {
    using namespace drav::eunit;
    (void)pReg;
    int state = ChipState9705(pHandle);
    if (state < 0) return -1;
    if (state > 0) return 0;
    if (pHandle->ops.IsPowerOn == nullptr) return QLIBC_FAIL(kErrNoSlot);
    // Fans of a unit that is off are not running: no failure to report.
    if (pHandle->ops.IsPowerOn(pHandle, nullptr) <= 0) return 0;
    if (pHandle->ops.FanCountGet == nullptr) return QLIBC_FAIL(kErrNoSlot);
    int n = pHandle->ops.FanCountGet(pHandle);
    if (n <= 0) return n;
    unsigned value = 0;
    if (!RegReadLocked(pHandle, 18, &value)) return -1;
    return static_cast<int>(value & ((1u << (n < 8 ? n : 8)) - 1));
}
