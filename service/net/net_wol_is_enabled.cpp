/*
 * Reports whether WOL is on for an interface: support_wol must be "yes" in the defaults, then the
 * interface's own key, such as eth0_wol_options, must have a value other than "d".
 */
#include <cstdio>
#include <cstring>

#include "core/cxx/log.h"
#include "core/qlibc.h"
#include "drav_service.h"

int DRAVNetWOLIsEnabled(const char *szIf) {
    if (szIf == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    char szValue[32];
    if (QLIBCFileGetKeyValue("/etc.defaults/dravinfo.conf", "support_wol", szValue, sizeof(szValue),
                             0) <= 0 ||
        strcmp(szValue, "yes") != 0)
        return 0;
    char szKey[32];
    snprintf(szKey, sizeof(szKey), "%s%s", szIf, "_wol_options");
    if (QLIBCFileGetKeyValue("/etc/dravinfo.conf", szKey, szValue, sizeof(szValue), 0) <= 0)
        return 0;
    return strcmp(szValue, "d") != 0 ? 1 : 0;
}
