/*
 * Reads the record at the cursor, moves the cursor mode on to next, and unpacks the record into
 * the caller's DRAVSHARE. Passing the same ppShare again lets Unpack reuse its buffer.
 */
#include "share/sharedb/sharedb_internal.h"

int DRAVShareDBCursorGet(DRAV_SHARE_DB *pDB, DRAVSHARE **ppShare) {
    if (pDB == nullptr || pDB->pDb == nullptr || ppShare == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    void *pKey = nullptr, *pValue = nullptr;
    int cbKey = 0, cbValue = 0;
    int rc = QLIBCBdbCursorGet(pDB->pDb, 1, &pKey, &cbKey, &pValue, &cbValue);
    // A positioned read goes on with the next record.
    if (pDB->pDb->cursorMode != QLIBBDB_CURSOR_NEXT)
        (void)QLIBCBdbCursorSetType(pDB->pDb, QLIBBDB_CURSOR_NEXT);
    if (rc == 0) rc = drav::sharedb::Unpack(pValue, cbValue, ppShare);
    QLIBCBdbFree(pKey);
    QLIBCBdbFree(pValue);
    return rc;
}
