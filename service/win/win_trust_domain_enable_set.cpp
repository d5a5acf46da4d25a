/*
 * Stores the trusted-domain switch in the information file, under that file's exclusive lock.
 */
#include "core/cxx/lock.h"
#include "service/win/win_internal.h"

int DRAVWinTrustDomainEnableSet(int blEnable) {
    if (!drav::win::TrustDomainSupported()) return QLIBC_FAIL(QLIBC_E_DENIED);
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kExclusive, 5);
    if (!lock.Held()) return -1;
    // Any non-zero value counts as on; the line written reads enabletrustdomain="yes".
    int rc = QLIBCFileSetKeyValue(drav::win::kInfoConf, "enabletrustdomain",
                                  blEnable ? "yes" : "no", "%s=\"%s\"\n");
    return rc < 0 ? -1 : 0;
}
