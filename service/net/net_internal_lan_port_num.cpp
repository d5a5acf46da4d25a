/*
 * Gives the number of internal LAN ports: a positive kernel value that fits an int wins, then the
 * maxlanport key, and 1 when neither can be read.
 */
#include <climits>
#include <cstdlib>

#include "core/cxx/small_file.h"
#include "core/qlibc.h"
#include "drav_service.h"

int DRAVNetInternalLANPortNum(void) {
    long long n = 0;
    if (qlibc::FirstNumber("/proc/sys/kernel/drav_internal_netif_num", &n) && n > 0 && n <= INT_MAX)
        return static_cast<int>(n);
    char szValue[32];
    if (QLIBCFileGetKeyValue("/etc.defaults/dravinfo.conf", "maxlanport", szValue, sizeof(szValue),
                             0) > 0)
        return static_cast<int>(strtol(szValue, nullptr, 10));
    return 1;
}
