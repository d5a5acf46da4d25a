#include <strings.h>

#include "service/win/win_internal.h"

int DRAVWinSambaIsEnabled(void) {
    if (QLIBCFileLock(0x805, 10) < 0) return 0;
    char szValue[20] = {};
    int got = QLIBCFileGetKeyValue(drav::win::kInfoConf, "runsamba", szValue, sizeof(szValue), 0);
    (void)QLIBCFileUnlock(0x800);
    return got > 0 && strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}
