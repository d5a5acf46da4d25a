/*
 * Closes a share cache handle through the account-store code, reporting a null one.
 */
#include "share/sharedb/sharedb_internal.h"

void DRAVShareDBClose(DRAV_SHARE_DB *pDB) {
    if (pDB == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return;
    }
    drav::account::Close(drav::sharedb::kShareCache, pDB);
}
