/*
 * Builds a service's place relative to its volume from its name and share type: for the name
 * "mysql", type 0 gives "@mysql", type 1 "mysql" and type 2 "@database/mysql".
 */
#include <cstdio>
#include <cstring>

#include "core/cxx/fixed.h"
#include "service/svcshare/svcshare_internal.h"

int DRAVServiceSharePathGet(DRAV_SERVICE_INFO *psInfo, char *szPath, int cb) {
    if (psInfo == nullptr || szPath == nullptr || cb < 1) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Sized for the longest form, type 2; the two sizeof terms already count a terminator each.
    char text[sizeof(psInfo->name) + sizeof(drav::svcshare::kDatabase) + 2];
    switch (psInfo->shareType) {
        case 0:
            (void)snprintf(text, sizeof(text), "@%s", psInfo->name);
            break;
        case 1:
            (void)qlibc::CopyCut(text, sizeof(text), psInfo->name);
            break;
        case 2:
            (void)snprintf(text, sizeof(text), "@%s/%s", drav::svcshare::kDatabase, psInfo->name);
            break;
        default:
            QLIBC_LOG(LOG_ERR, "Unknown share type [%d]", psInfo->shareType);
            return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Too small a buffer is left as it was: a cut place names another folder.
    const int needed = static_cast<int>(strlen(text));
    // Returns the length without its terminator: "@mysql" with cb 6 gives 6, and needs cb 7.
    if (needed >= cb) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, needed);
    memcpy(szPath, text, static_cast<size_t>(needed) + 1);
    return 0;
}
