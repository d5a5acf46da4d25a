#include "service/win/win_internal.h"

int DRAVWinTrustDomainEnableSet(int blEnable) {
    if (!drav::win::TrustDomainSupported()) return QLIBC_FAIL(QLIBC_E_DENIED);
    if (QLIBCFileLock(0x806, 5) < 0) return -1;
    int rc = QLIBCFileSetKeyValue(drav::win::kInfoConf, "enabletrustdomain",
                                  blEnable ? "yes" : "no", "%s=\"%s\"\n");
    (void)QLIBCFileUnlock(0x800);
    return rc < 0 ? -1 : 0;
}
