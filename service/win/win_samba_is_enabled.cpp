#include <strings.h>

#include "core/cxx/info.h"
#include "service/win/win_internal.h"

int DRAVWinSambaIsEnabled(void) {
    if (QLIBCFileLock(0x805, 10) < 0) return 0;
    const bool yes = qlibc::info::LiveIsYes("runsamba");
    (void)QLIBCFileUnlock(0x800);
    return yes ? 1 : 0;
}
