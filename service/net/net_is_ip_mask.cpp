#include <cstdio>
#include <cstring>

#include "core/cxx/log.h"
#include "service/net/net_internal.h"

int DRAVNetIsIPMask(char *szMask) {
    int parts[4];
    if (DRAVNetIPSplit(szMask, parts) != 4) return QLIBC_FAIL_AS(drav::service::kErrAddress, 0);
    if (DRAVNetMaskLenGet(parts) <= 0) return 0;
    // Each number of a mask is written in its shortest form, so the text never grows.
    char text[16];
    int n = snprintf(text, sizeof(text), "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    if (n > 0 && static_cast<size_t>(n) <= strlen(szMask)) memcpy(szMask, text, n + 1);
    return 1;
}
