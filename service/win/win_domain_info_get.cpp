/*
 * Reads one value from the domain_info file.
 */
#include "service/win/win_internal.h"

int DRAVWinDomainInfoGet(const char *szKey, char *szValue, int cbValue) {
    if (!QLIBC_CHECK_ARG(nullptr != szKey, "((void *)0) != szKey") ||
        !QLIBC_CHECK_ARG(nullptr != szValue, "((void *)0) != szValue") ||
        !QLIBC_CHECK_ARG(0 < cbValue, "0 < cbValue"))
        return -1;
    // Negative results become -1; zero and positive ones pass through, and
    // DRAVWinDomainDCRecentGet takes zero as no entry.
    int rc = QLIBCFileGetKeyValue(drav::win::kDomainInfo, szKey, szValue, cbValue, 0);
    return rc < 0 ? -1 : rc;
}
