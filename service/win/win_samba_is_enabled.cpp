#include <strings.h>

#include "core/cxx/info.h"
#include "core/cxx/lock.h"
#include "service/win/win_internal.h"

int DRAVWinSambaIsEnabled(void) {
    // The information file is only ever replaced whole: an account reads it without the lock.
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kShared, 10);
    if (!lock.MayRead()) return 0;
    const bool yes = qlibc::info::LiveIsYes("runsamba");
    (void)lock.Release();
    return yes ? 1 : 0;
}
