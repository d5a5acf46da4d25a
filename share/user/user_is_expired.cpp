/*
 * Loads the user's record and returns DRAVUserCheckExpired's answer for its expiry day, or -1
 * without a record.
 */
#include "share/user/user_internal.h"

int DRAVUserIsExpired(const char *szName) {
    if (szName == nullptr) return -1;
    DRAVUSER *pUser = nullptr;
    if (DRAVUserGet(szName, &pUser) != 0) return -1;
    int rc = DRAVUserCheckExpired(pUser->expireDay);
    DRAVUserFree(pUser);
    return rc;
}
