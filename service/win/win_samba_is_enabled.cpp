#include <strings.h>

#include "core/cxx/lock.h"
#include "service/win/win_internal.h"

int DRAVWinSambaIsEnabled(void) {
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kShared, 10);
    if (!lock.Held()) return 0;
    char szValue[20] = {};
    int got = QLIBCFileGetKeyValue(drav::win::kInfoConf, "runsamba", szValue, sizeof(szValue), 0);
    (void)lock.Release();
    return got > 0 && strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}
