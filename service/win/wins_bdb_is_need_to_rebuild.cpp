/*
 * Decides by its stored time stamp whether a database is due for rebuilding; a missing stamp means
 * yes.
 */
#include <cstdint>
#include <cstring>

#include "core/platform/machine.h"
#include "service/win/win_internal.h"

int DRAVWinsBdbIsNeedToRebuild(QLIBBDB *pDb) {
    time_t now = qlibc::platform::Machine().now();
    if (pDb == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    char *szValue = nullptr;
    if (DRAVWinsBdbExpireTimeGet(pDb, &szValue) != 0) return QLIBCErrGet() == QLIBC_E_NOTFOUND;
    int32_t stored = 0;
    memcpy(&stored, szValue, sizeof(stored));
    QLIBCBdbFree(szValue);
    long long age = static_cast<long long>(now) - stored;
    // An age of 300 seconds still passes and 301 does not; a negative age means the stamp lies in
    // the future.
    return age > 300 || age < 0 ? 1 : 0;
}
