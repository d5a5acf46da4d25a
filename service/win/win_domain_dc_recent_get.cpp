/*
 * Reads a noted domain controller and tells whether the note is at most 30 seconds old: 1 when it
 * is, 0 when it is older or there is none, -1 on failure.
 */
#include <cstdlib>

#include "core/platform/machine.h"
#include "service/win/win_internal.h"

int DRAVWinDomainDCRecentGet(const char *szServerKey, const char *szTimeKey, char *szDC, int cbDC) {
    time_t now = qlibc::platform::Machine().now();
    if (!QLIBC_CHECK_ARG(nullptr != szServerKey, "((void *)0) != szServerKey") ||
        !QLIBC_CHECK_ARG(nullptr != szTimeKey, "((void *)0) != szTimeKey") ||
        !QLIBC_CHECK_ARG(nullptr != szDC, "((void *)0) != szDC") ||
        !QLIBC_CHECK_ARG(0 < cbDC, "0 < cbDC"))
        return -1;
    int rc = DRAVWinDomainInfoGet(szServerKey, szDC, cbDC);
    // Without a noted server the time is not looked at.
    if (rc <= 0) return rc;
    char szTime[1024];
    rc = DRAVWinDomainInfoGet(szTimeKey, szTime, sizeof(szTime));
    if (rc < 0) return -1;
    if (rc == 0) return 1;  // noted without a time
    long long noted = strtoll(szTime, nullptr, 10);
    // Noted at 100, the entry is recent at 130 and no longer at 131. szDC is filled in both cases.
    return static_cast<long long>(now) - noted <= 30 ? 1 : 0;
}
