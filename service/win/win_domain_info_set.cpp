/*
 * Formats a value printf-style and stores it under a key in the domain_info file, where
 * DRAVWinDomainInfoGet reads it.
 */
#include <cstdarg>
#include <cstdio>

#include "service/win/win_internal.h"

int DRAVWinDomainInfoSet(const char *szKey, const char *szValueFmt, ...) {
    if (!QLIBC_CHECK_ARG(nullptr != szKey, "((void *)0) != szKey") ||
        !QLIBC_CHECK_ARG(nullptr != szValueFmt, "NULL != szValueFmt"))
        return -1;
    // A longer value is cut to 1023 bytes and stored so.
    char szValue[1024];
    va_list ap;
    va_start(ap, szValueFmt);
    (void)vsnprintf(szValue, sizeof(szValue), szValueFmt, ap);
    va_end(ap);
    return QLIBCFileSetKeyValue(drav::win::kDomainInfo, szKey, szValue, nullptr) < 0 ? -1 : 0;
}
