/*
 * Looks up a key and hands its value back unscrambled in the caller's buffer, resized by
 * QLIBCBdbDbtCopyout.
 */
#include "core/bdb/bdb_internal.h"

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
    if (qlibc::bdb::EngineResult(r, errno, "get", QLIBC_E_NOTFOUND, QLIBC_E_DBGET) != 0) return -1;
    // The engine owns the memory that value points at and may reuse it in its next call, so the
    // bytes are copied out at once.
    return QLIBCBdbDbtCopyout(&value, ppData, pcbData, 1);
}
