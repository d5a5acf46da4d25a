/*
 * Looks one share up by name in an open cache: the name becomes the upper-case key, and the record
 * found is unpacked into the caller's buffer.
 */
#include "share/sharedb/sharedb_internal.h"

int DRAVShareDBGet(DRAV_SHARE_DB *pDB, const char *szName, DRAVSHARE **ppShare) {
    if (pDB == nullptr || pDB->pDb == nullptr || szName == nullptr || ppShare == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    char key[drav::sharedb::kKeyMax];
    int cbKey = drav::sharedb::UpperKey(szName, key);
    if (cbKey < 0) return -1;
    void *pValue = nullptr;
    int cbValue = 0;
    int rc = QLIBCBdbGet(pDB->pDb, key, cbKey, &pValue, &cbValue);
    if (rc != 0) {
        QLIBCBdbFree(pValue);
        // Only a missing key turns into the share error; other read failures keep the code already
        // recorded.
        return QLIBCErrGet() == QLIBC_E_NOTFOUND ? QLIBC_FAIL(DRAV_E_SHARE_NOENT) : -1;
    }
    rc = drav::sharedb::Unpack(pValue, cbValue, ppShare);
    QLIBCBdbFree(pValue);
    return rc;
}
