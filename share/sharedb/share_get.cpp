/*
 * Looks a share up by name in the default cache, running DRAVShareDBGet under the
 * Samba-configuration lock.
 */
#include "share/sharedb/sharedb_internal.h"

int DRAVShareGet(const char *szName, DRAVSHARE **ppShare) {
    if (szName == nullptr || ppShare == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    return drav::sharedb::UnderLock(
        [&](DRAV_SHARE_DB *pDB) { return DRAVShareDBGet(pDB, szName, ppShare); });
}
