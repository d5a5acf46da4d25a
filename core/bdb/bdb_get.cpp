#include "bdb_internal.h"

#include <cerrno>

int QLIBCBdbGet(QLIBBDB *pDb, const void *pKey, int cbKey, void **ppData, int *pcbData) {
    if (!QLIBC_CHECK_ARG(pDb != nullptr && pDb->db != nullptr, "((void *)0) != pDb") ||
        !QLIBC_CHECK_ARG(pKey != nullptr, "((void *)0) != pKey") ||
        !QLIBC_CHECK_ARG(cbKey > 0, "0 < cbKey") ||
        !QLIBC_CHECK_ARG(ppData != nullptr, "((void *)0) != ppData") ||
        !QLIBC_CHECK_ARG(pcbData != nullptr, "NULL != pcbData"))
        return -1;
    DBT key;
    DBT value = {};
    (void)QLIBCBdbDbtSet(&key, pKey, cbKey);
    errno = 0;
    int r = pDb->db->get(pDb->db, &key, &value, 0);
    if (r == RET_SPECIAL) {
        QLIBC_ERR(QLIBC_E_NOTFOUND);
        return -1;
    }
    if (r != RET_SUCCESS) {
        int err = errno;
        QLIBC_LOG(LOG_ERR, "errno=%d/%m, db->get failed.", err);
        QLIBC_ERR(qlibc::bdb::EngineCode(err, QLIBC_E_DBGET));
        return -1;
    }
    return QLIBCBdbDbtCopyout(&value, ppData, pcbData, 1);
}
