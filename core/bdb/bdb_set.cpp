/*
 * Scrambles a value into a buffer of its own, so that the caller's data stays as it is, and puts
 * the result under the key. For an internal key the old record is deleted first.
 */
#include "core/bdb/bdb_internal.h"

#include <cerrno>
#include <cstdlib>

int QLIBCBdbSet(QLIBBDB *pDb, const void *pKey, int cbKey, const void *pData, int cbData) {
    if (!QLIBC_CHECK_ARG(pDb != nullptr && pDb->db != nullptr, "((void *)0) != pDb") ||
        !QLIBC_CHECK_ARG(pKey != nullptr, "((void *)0) != pKey") ||
        !QLIBC_CHECK_ARG(cbKey > 0, "0 < cbKey") ||
        !QLIBC_CHECK_ARG(pData != nullptr, "((void *)0) != pData") ||
        !QLIBC_CHECK_ARG(cbData > 0, "0 < cbData"))
        return -1;
    void *pScrambled = calloc(1, static_cast<size_t>(cbData));
    if (pScrambled == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    DBT key;
    DBT value;
    (void)QLIBCBdbDbtSet(&key, pKey, cbKey);
    (void)QLIBCBdbDbtSet(&value, pData, cbData);
    // The room equals the value's length, so the encoder has no tail to zero and the stored length
    // is cbData.
    int room = cbData;
    // Stays -1 when the encoding or the delete fails; each of these paths still reaches the free
    // below.
    int result = -1;
    if (QLIBCBdbDbtEncode(&value, pScrambled, &room) == 0) {
        (void)QLIBCBdbDbtSet(&value, pScrambled, room);
        qlibc::bdb::NoteWrite();
        // The delete below may find no old record (RET_SPECIAL), as on a first write; only
        // RET_ERROR stops the put.
        errno = 0;
        // An internal record stays unique, also where duplicates are allowed.
        if (qlibc::bdb::IsInternalKey(pKey, static_cast<size_t>(cbKey)) &&
            pDb->db->del(pDb->db, &key, 0) == RET_ERROR) {
            QLIBC_LOG(LOG_ERR, "errno=%d/%m, db->del failed.", errno);
        } else {
            // put without flags never finds "nothing": any non-zero result failed.
            int r = pDb->db->put(pDb->db, &key, &value, 0) == RET_SUCCESS ? RET_SUCCESS : RET_ERROR;
            result = qlibc::bdb::EngineResult(r, errno, "put", QLIBC_E_DBPUT, QLIBC_E_DBPUT);
        }
    }
    free(pScrambled);
    return result;
}
