#include "core/cxx/log.h"
#include "service/net/net_internal.h"

int DRAVNetIsIPAddr(const char *szIP) {
    int parts[4];
    if (DRAVNetIPSplit(szIP, parts) != 4) return 0;
    // As unsigned numbers: a negative one is out of range.
    auto u = [&](int i) { return static_cast<unsigned>(parts[i]); };
    if (u(0) < 1 || u(0) > 223 || u(0) == 127 || u(1) > 255 || u(2) > 255 || u(3) > 255)
        return QLIBC_FAIL_AS(drav::service::kErrAddress, 0);
    return 1;
}
