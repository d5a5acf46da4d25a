/*
 * Deletes what is stored under a key and turns the engine's answer into the library's codes.
 */
#include "core/bdb/bdb_internal.h"

#include <cerrno>

int QLIBCBdbDelete(QLIBBDB *pDb, const void *pKey, int cbKey) {
    if (!QLIBC_CHECK_ARG(pDb != nullptr && pDb->db != nullptr, "((void *)0) != pDb") ||
        !QLIBC_CHECK_ARG(pKey != nullptr, "((void *)0) != pKey") ||
        !QLIBC_CHECK_ARG(cbKey > 0, "0 < cbKey"))
        return -1;
    DBT key;
    (void)QLIBCBdbDbtSet(&key, pKey, cbKey);
    qlibc::bdb::NoteWrite();
    // Cleared so that a failure is not reported with an errno left by an earlier call.
    errno = 0;
    int r = pDb->db->del(pDb->db, &key, 0);
    return qlibc::bdb::EngineResult(r, errno, "del", QLIBC_E_NOTFOUND, QLIBC_E_DBDEL);
}
