#include "share/sharedb/sharedb_internal.h"

int DRAVShareDBGetByAttrStr(DRAV_SHARE_DB *pDB, const char *szAttr, int type, DRAVSHARE **ppShare) {
    if (!QLIBC_CHECK_ARG(nullptr != pDB && nullptr != pDB->pDb, "((void *)0) != pShareDb") ||
        !QLIBC_CHECK_ARG(nullptr != szAttr, "((void *)0) != szShareAttr") ||
        !QLIBC_CHECK_ARG(nullptr != ppShare, "NULL != ppShare"))
        return -1;
    if (type != DRAV_SHARE_ATTR_PATH) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (drav::sharedb::Rewind(pDB) != 0) return -1;
    while (DRAVShareDBCursorGet(pDB, ppShare) == 0)
        if (drav::sharedb::HoldsPath((*ppShare)->szPath, szAttr)) return 0;
    if (QLIBCErrGet() != QLIBC_E_DBEND) return -1;
    return QLIBC_FAIL(DRAV_E_SHARE_NOENT);
}
