#include <cstring>

#include "share/user/user_internal.h"

int DRAVUserDBCheckExists(DRAV_USER_DB *pDB, const char *szUpperName, int cbName, char *szOut,
                          int cbOut) {
    if (pDB == nullptr || szUpperName == nullptr || (szOut == nullptr && cbOut != 0))
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    if (UserTypeGet(szUpperName) == DRAV_USER_TYPE_DOMAIN) {
        char szStored[1024];
        bool own = szOut == nullptr;
        return USERGetRealUsername(szUpperName, own ? szStored : szOut,
                                   own ? static_cast<int>(sizeof(szStored)) : cbOut) == 0
                   ? 1
                   : 0;
    }
    void *pData = nullptr;
    int cbData = 0;
    if (QLIBCBdbGet(pDB->pName, szUpperName, cbName + 1, &pData, &cbData) != 0) {
        QLIBCBdbFree(pData);
        return QLIBC_FAIL_AS(0x1D00, 0);
    }
    int rc = 1;
    if (szOut != nullptr) {
        const char *value = static_cast<const char *>(pData);
        const void *colon = memchr(value, ':', static_cast<size_t>(cbData));
        if (colon == nullptr) {
            szOut[0] = '\0';
            rc = QLIBC_FAIL_AS(QLIBC_E_BADTEXT, 0);
        } else {
            size_t n = static_cast<size_t>(static_cast<const char *>(colon) - value);
            if (n + 1 > static_cast<size_t>(cbOut)) {
                rc = 0;
            } else {
                memcpy(szOut, value, n);
                szOut[n] = '\0';
            }
        }
    }
    QLIBCBdbFree(pData);
    return rc;
}
