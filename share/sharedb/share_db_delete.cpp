/*
 * Deletes a share's record by name, in any letter case, because UpperKey folds it to the stored
 * key form.
 */
#include "share/sharedb/sharedb_internal.h"

int DRAVShareDBDelete(DRAV_SHARE_DB *pDB, const char *szName) {
    if (pDB == nullptr || pDB->pDb == nullptr || szName == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    char key[drav::sharedb::kKeyMax];
    int cbKey = drav::sharedb::UpperKey(szName, key);
    if (cbKey < 0) return -1;
    return QLIBCBdbDelete(pDB->pDb, key, cbKey);
}
