/*
 * Runs "net lookup ldap" for a realm and leaves the answer in the kdc_ip file, which
 * DRAVWinIGetKDCIP reads; 1 on success, 0 on failure or a null realm.
 */
#include "service/win/win_internal.h"

int DRAVWinISearchLDAP(const char *szRealm) {
    if (szRealm == nullptr) return 0;
    if (drav::win::ToolToFile({drav::win::kNet, "lookup", "ldap", szRealm},
                              drav::win::kKdcIpFile) != 0) {
        QLIBC_LOG(LOG_ERR, "lookup ldap fail,name=%s", szRealm);
        return 0;
    }
    QLIBC_LOG_OP(LOG_ERR, "DRAVWinISearchLDAP", " net lookup ldap success.");
    return 1;
}
