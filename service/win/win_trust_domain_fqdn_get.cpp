/*
 * Finds a domain's DNS name in the trust file, where the upper-cased domain name heads a section
 * with an FQDN key.
 */
#include "service/win/win_trust.h"

int DRAVWinTrustDomainFQDNGet(const char *szDomain, char *szFQDN, int cbFQDN) {
    if (!QLIBC_CHECK_ARG(nullptr != szDomain, "((void *)0) != szDomain") ||
        !QLIBC_CHECK_ARG('\0' != *szDomain, "'\\0' != *szDomain") ||
        !QLIBC_CHECK_ARG(nullptr != szFQDN, "((void *)0) != szFQDN") ||
        !QLIBC_CHECK_ARG(0 < cbFQDN, "0 < cbFQDN"))
        return -1;
    // TrustLookupStart upper-cases with a fixed limit of 256, so this buffer must not be smaller.
    char szUpper[256];
    if (drav::win::TrustLookupStart(szDomain, szUpper, szFQDN, cbFQDN) != 0) return -1;
    return QLIBCFileGetSectionValue(drav::win::kTrustDomainInfo, szUpper, "FQDN", szFQDN, cbFQDN) ==
                   0
               ? 0
               : -1;
}
