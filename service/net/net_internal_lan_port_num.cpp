#include <cstdio>
#include <cstdlib>

#include "core/cxx/owners.h"
#include "core/qlibc.h"
#include "drav_service.h"

int DRAVNetInternalLANPortNum(void) {
    if (qlibc::FilePtr fp{fopen("/proc/sys/kernel/drav_internal_netif_num", "re")}) {
        int n = 0;
        if (fscanf(fp.get(), "%d", &n) == 1 && n > 0) return n;
    }
    char szValue[32];
    if (QLIBCFileGetKeyValue("/etc.defaults/dravinfo.conf", "maxlanport", szValue, sizeof(szValue),
                             0) > 0)
        return static_cast<int>(strtol(szValue, nullptr, 10));
    return 1;
}
