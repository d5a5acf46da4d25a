/*
 * The reverse of DRAVWinTrustDomainFQDNGet: the upper-cased DNS name is itself a key in the trust
 * file, with the domain name as its value.
 */
#include "service/win/win_trust.h"

int DRAVWinTrustDomainNetbiosGet(const char *szFQDN, char *szDomain, int cbDomain) {
    if (!QLIBC_CHECK_ARG(nullptr != szFQDN, "((void *)0) != szFQDN") ||
        !QLIBC_CHECK_ARG('\0' != *szFQDN, "'\\0' != *szFQDN") ||
        !QLIBC_CHECK_ARG(nullptr != szDomain, "((void *)0) != szDomain") ||
        !QLIBC_CHECK_ARG(0 < cbDomain, "0 < cbDomain"))
        return -1;
    char szUpper[256];
    if (drav::win::TrustLookupStart(szFQDN, szUpper, szDomain, cbDomain) != 0) return -1;
    // Here 0 means failure, whereas the section lookup returns 0 for success.
    return QLIBCFileGetKeyValue(drav::win::kTrustDomainInfo, szUpper, szDomain, cbDomain, 0) > 0
               ? 0
               : -1;
}
