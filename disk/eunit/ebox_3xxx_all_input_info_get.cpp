#include <cstring>
#include <string_view>

#include "disk/eunit/eunit_internal.h"

// This chip cannot read back its output word: it is put together again from
// the input registers that mirror it.
int DRAVEBox3xxxAllInputInfoGet(EBOX_HANDLE *pHandle, unsigned *pWord) {
    using namespace drav::eunit;
    if (pWord == nullptr) return 0;
    *pWord = 0;
    if (pHandle == nullptr) return 0;
    char unique[32], emid[32];
    if (!DRAVEBoxHostInfoDeviceUniqueGet(pHandle, unique, sizeof(unique)) ||
        !DRAVEBoxHostInfoDeviceEMIDGet(pHandle, emid, sizeof(emid)))
        return 0;
    bool multiChip = ModelFind(unique, ModelKey::kShortPrefix, IsMultiChip3xxx) != nullptr;
    // An empty identifier counts as "0", as a leading part of it.
    const std::string_view id = emid;
    int reg = multiChip && !id.empty() && id != "0" ? 6 : 3;
    unsigned value = 0;
    if (!RegRead(pHandle, reg, &value)) return 0;
    if (pHandle->ops.IsPowerOn == nullptr) {
        QLIBC_LOG(LOG_ERR, "IsPowerOn is not implemented");
        return 0;
    }
    if (pHandle->ops.IsPowerOn(pHandle, &value) != 1) return 0;
    unsigned word = value >> 2;
    if (!RegRead(pHandle, 4, &value)) return 0;
    if (value & 0x8) word |= 0x20;
    if (value & 0x10) word |= 0x400;
    if (!RegRead(pHandle, 5, &value)) return 0;
    word |= ((value >> 2) & 0x3) << 11;
    if (value & 0x10) word |= 0x8000;
    *pWord = word;
    return 1;
}
