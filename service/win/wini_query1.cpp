/*
 * Reports from the [global] section of smb.conf which domain or workgroup the machine is in and
 * whether it is a domain member. The security key decides both answers, so its absence is an error
 * and not a "no".
 */
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "service/win/win_internal.h"

int WINIQuery1(char *szDomain, int cbDomain, int *pblMember, int *pblSambaEnabled) {
    if (!QLIBC_CHECK_ARG(nullptr != szDomain, "((void *)0) != szDomain") ||
        !QLIBC_CHECK_ARG(0 < cbDomain, "0 < cbDomain") ||
        !QLIBC_CHECK_ARG(nullptr != pblMember, "((void *)0) != pblMember"))
        return -1;
    qlibc::SzHashPtr global(QLIBCSzHashAlloc(1024));
    if (!global) return QLIBC_FAIL(QLIBC_E_NOMEM);
    if (QLIBCFileGetSection(drav::win::kSmbConf, "global", qlibc::InOut(global)) < 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCFileGetSection failed [%X]!!", QLIBCErrGet());
        return -1;
    }
    const char *szSecurity = QLIBCSzHashGetValue(global.get(), "security");
    if (szSecurity == nullptr) {
        QLIBC_LOG(LOG_ERR, "key [security] not found or error!!");
        return -1;
    }
    // "ads" gives the realm and member 1, "domain" the workgroup and member 1, "user" the
    // workgroup and member 0.
    bool ads = strcmp(szSecurity, "ads") == 0;
    const char *szKey = ads ? "realm" : "workgroup";
    const char *szValue = QLIBCSzHashGetValue(global.get(), szKey);
    if (szValue == nullptr) {
        QLIBC_LOG(LOG_ERR, "key [%s] not found or error!!", szKey);
        return -1;
    }
    // Outputs are touched only once both keys were found.
    memset(szDomain, 0, static_cast<size_t>(cbDomain));
    qlibc::CopyCut(szDomain, cbDomain, szValue);
    *pblMember = ads || strcmp(szSecurity, "domain") == 0 ? 1 : 0;
    // Optional because it takes the information lock; Modify passes null and so avoids that while
    // it holds the Samba lock.
    if (pblSambaEnabled != nullptr) *pblSambaEnabled = DRAVWinSambaIsEnabled();
    return 0;
}
