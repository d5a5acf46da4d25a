#include <vector>

#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxWhichFanErr(EBOX_HANDLE *pHandle, unsigned *pReg) {
    using namespace drav::eunit;
    (void)pReg;  // the fans are sampled here, not taken from the caller
    if (pHandle == nullptr) return -1;
    int state = ChipErrorState(pHandle);
    if (state != 0) return state > 0 ? 0 : -1;
    if (pHandle->ops.FanCountGet == nullptr) return -1;
    int n = pHandle->ops.FanCountGet(pHandle);
    if (n <= 0) return n;
    if (n > 30) return -1;
    std::vector<int> clear(static_cast<size_t>(n)), set(static_cast<size_t>(n));
    if (pHandle->ops.UniqueGet == nullptr) return -1;
    const char *model = pHandle->ops.UniqueGet(pHandle);
    // The multi-chip models show their fans in register 6.
    int reg = ModelFind(model, ModelKey::kFull, IsMultiChip3xxx) != nullptr ? 6 : 1;
    // A fan counts as failed when any of three samples shows it.
    while (clear[0] + set[0] < 3) {
        unsigned value = 0;
        if (!RegReadLocked(pHandle, reg, &value)) return -1;
        if (pHandle->ops.IsPowerOn == nullptr) {
            QLIBC_LOG(LOG_ERR, "IsPowerOn is not implemented");
            return -1;
        }
        if (pHandle->ops.IsPowerOn(pHandle, &value) != 1) return 0;
        for (int i = 0; i < n; ++i)
            ++((value >> (i + 2)) & 1 ? set : clear)[static_cast<size_t>(i)];
        if (clear[0] + set[0] < 3) qlibc::PauseMs(100);
    }
    int mask = 0;
    for (int i = 0; i < n; ++i)
        if (set[static_cast<size_t>(i)] > 0) mask |= 1 << i;
    // Some models wire their first and third fans the other way round.
    if (ModelFind(model, ModelKey::kFullPrefix, [](const Model &m) { return m.fansSwapped; }))
        mask = (mask & ~0x5) | ((mask & 0x1) << 2) | ((mask & 0x4) >> 2);
    return mask;
}
