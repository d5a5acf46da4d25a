/*
 * Looks a share up by its already upper-cased key and can copy its stored name out. It reads the
 * name straight from the packed value, without building a DRAVSHARE.
 */
#include <cstring>

#include "share/sharedb/sharedb_internal.h"

int drav::sharedb::NoSuchShare() {
    return QLIBC_FAIL_AS(DRAV_E_SHARE_NOENT, 0);
}

int DRAVShareDBCheckExists(DRAV_SHARE_DB *pDB, const char *szUpperKey, int cbKey, char *szName,
                           int cbName) {
    if (pDB == nullptr || pDB->pDb == nullptr || szUpperKey == nullptr || cbKey < 0 ||
        (szName == nullptr && cbName != 0) || (szName != nullptr && cbName <= 0))
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    void *pValue = nullptr;
    int cbValue = 0;
    // cbKey leaves out the terminator that stored keys include: "HOME" comes in as 4 and is looked
    // up as 5 bytes.
    if (QLIBCBdbGet(pDB->pDb, szUpperKey, cbKey + 1, &pValue, &cbValue) != 0) {
        QLIBCBdbFree(pValue);
        return drav::sharedb::NoSuchShare();
    }
    int rc = 1;
    if (szName != nullptr) {
        szName[0] = '\0';
        const auto *v = static_cast<const char *>(pValue);
        uint32_t off = 0;
        // A value under 8 bytes leaves off at 0, so the bounds below are never computed from a
        // short length.
        if (cbValue >= 8) memcpy(&off, v + 4, sizeof(off));
        // The name's offset counts from byte 4 of the value.
        const char *end =
            off > 0 && off < static_cast<uint32_t>(cbValue) - 4
                ? static_cast<const char *>(memchr(v + 4 + off, '\0', cbValue - 4 - off))
                : nullptr;
        if (end == nullptr) {
            rc = QLIBC_FAIL_AS(QLIBC_E_BADTEXT, 0);
        } else if (end - (v + 4 + off) + 1 > cbName) {
            // The terminator counts: "abc" needs cbName 4, and with 3 the result is 0 and szName
            // stays empty.
            rc = 0;
        } else {
            memcpy(szName, v + 4 + off, static_cast<size_t>(end - (v + 4 + off)) + 1);
        }
    }
    QLIBCBdbFree(pValue);
    return rc;
}
