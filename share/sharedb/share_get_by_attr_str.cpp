/*
 * Finds the share that holds a path, running DRAVShareDBGetByAttrStr on the locked default cache;
 * that call also checks the type.
 */
#include "share/sharedb/sharedb_internal.h"

int DRAVShareGetByAttrStr(const char *szAttr, int type, DRAVSHARE **ppShare) {
    if (!QLIBC_CHECK_ARG(nullptr != szAttr, "((void *)0) != szShareAttr") ||
        !QLIBC_CHECK_ARG(nullptr != ppShare, "NULL != ppShare"))
        return -1;
    return drav::sharedb::UnderLock(
        [&](DRAV_SHARE_DB *pDB) { return DRAVShareDBGetByAttrStr(pDB, szAttr, type, ppShare); });
}
