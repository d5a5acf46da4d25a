/*
 * Holds what the trusted-domain code shares: the checks before a lookup and the test for the
 * machine's own workgroup.
 */
#include "service/win/win_trust.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "core/cxx/fs.h"
#include "service/service_errors.h"

namespace drav::win {

int TrustLookupStart(const char *szName, char *szUpper, char *szOut, int cbOut) {
    if (!TrustDomainSupported()) return QLIBC_FAIL(QLIBC_E_DENIED);
    if (DRAVWinSecurityIsADS() != 1) return -1;
    if (!qlibc::Exists(kTrustDomainInfo)) {
        QLIBC_LOG(LOG_ERR, "trust domain info miss");
        return -1;
    }
    if (QLIBCUnicodeUTF8StrUpper(szName, szUpper, 256) < 0) return -1;
    // Cleared last, so a failed check leaves the caller's output as it was.
    memset(szOut, 0, static_cast<size_t>(cbOut));
    return 0;
}

bool IsOwnDomain(const char *szName) {
    if (szName == nullptr || *szName == '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, false);
    char szWorkgroup[128];
    if (DRAVWinWorkgroupGet(szWorkgroup, sizeof(szWorkgroup)) != 0) return false;
    if (strcasecmp(szName, szWorkgroup) == 0) return true;
    // A different name sets its own error code, which tells it apart from an empty name or a
    // workgroup that could not be read.
    return QLIBC_FAIL_AS(drav::service::kErrOtherDomain, false);
}

}  // namespace drav::win
