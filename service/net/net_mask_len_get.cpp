#include <cstdint>

#include "core/cxx/log.h"
#include "service/net/net_internal.h"

int DRAVNetMaskLenGet(const int *pParts) {
    if (pParts == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        auto part = static_cast<unsigned>(pParts[i]);
        if (part > 255) return QLIBC_FAIL_AS(drav::service::kErrAddress, 0);
        mask = (mask << 8) | part;
    }
    int len = 0;
    while (len < 32 && (mask & (UINT32_C(0x80000000) >> len)) != 0) ++len;
    // The bits below the ones must all be clear; no ones at all is no mask.
    if (len == 0 || (len < 32 && (mask << len) != 0))
        return QLIBC_FAIL_AS(drav::service::kErrAddress, 0);
    return len;
}
