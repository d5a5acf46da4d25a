#include "service/svcshare/svcshare_internal.h"

int DRAVServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szSharePath) {
    if (!QLIBC_CHECK_ARG(szOldName != nullptr, "((void *)0) != szOldName") ||
        !QLIBC_CHECK_ARG(szNewName != nullptr, "((void *)0) != szNewName") ||
        !QLIBC_CHECK_ARG(szSharePath != nullptr, "((void *)0) != szSharePath"))
        return -1;
    // The two steps are independent: a link that could not be removed does not
    // keep the new name's service from its link.
    const SERV_SHARE_ID oldId = DRAVServiceIdGet(szOldName);
    if (oldId > 0 && DRAVServiceLinkRemove(oldId) != 0)
        QLIBC_LOG_AT(LOG_ERR,
                     "(%s) Failed to execute DRAVServiceLinkRemove , SERV_SHARE_ID : %d.\n",
                     __func__, oldId);
    const SERV_SHARE_ID newId = DRAVServiceIdGet(szNewName);
    if (newId > 0 && DRAVServiceLinkSet(newId, szSharePath) != 0)
        QLIBC_LOG_AT(LOG_ERR,
                     "(%s) Failed to execute DRAVServiceLinkSet , SERV_SHARE_ID : %d, share "
                     "name : %s, volume : %s.\n",
                     __func__, newId, szNewName, szSharePath);
    return 0;
}
