#include <strings.h>

#include "core/cxx/info.h"
#include "core/cxx/lock.h"
#include "service/win/win_internal.h"

int DRAVWinSambaIsEnabled(void) {
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kShared, 10);
    if (!lock.Held()) return 0;
    const bool yes = qlibc::info::LiveIsYes("runsamba");
    (void)lock.Release();
    return yes ? 1 : 0;
}
