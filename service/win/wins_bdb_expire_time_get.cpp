/*
 * Fetches a database's stored expiry stamp; the caller releases it with QLIBCBdbFree.
 */
#include "service/win/win_internal.h"

int DRAVWinsBdbExpireTimeGet(QLIBBDB *pDb, char **ppValue) {
    if (pDb == nullptr || ppValue == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    void *pData = nullptr;
    int cbData = 0;
    // 17 is the key's length without its terminating zero.
    if (QLIBCBdbGet(pDb, "#DRAV@EXPIRE@TIME", 17, &pData, &cbData) != 0) {
        QLIBCBdbFree(pData);
        return -1;
    }
    *ppValue = static_cast<char *>(pData);
    return 0;
}
