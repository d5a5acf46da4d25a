#include "share/user/user_internal.h"

namespace {

// A local user from the cache, under the account lock.
int UserGetFromDB(const char *szName, DRAVUSER **ppUser) {
    if (UserTypeGet(szName) != DRAV_USER_TYPE_LOCAL) return -1;
    char szUpper[492];
    if (!drav::user::UpperName(szName, szUpper, sizeof(szUpper))) return -1;
    drav::user::AccountLock lock;
    if (!lock.Ok()) return -1;
    DRAV_USER_DB *pDB = DRAVUserDBOpen();
    if (pDB == nullptr) return QLIBC_FAIL(QLIBC_E_OPEN);
    int rc = DRAVUserDBGet(pDB, szUpper, ppUser);
    DRAVUserDBClose(pDB);
    if (!lock.Release()) rc = -1;
    return rc;
}

}  // namespace

int DRAVUserGet(const char *szName, DRAVUSER **ppUser) {
    if (!QLIBC_CHECK_ARG(nullptr != szName, "((void *)0) != szUserName") ||
        !QLIBC_CHECK_ARG(nullptr != ppUser, "NULL != ppUser"))
        return -1;
    if (UserTypeGet(szName) == DRAV_USER_TYPE_LOCAL) return UserGetFromDB(szName, ppUser);
    return drav::user::FillFromSystem(ppUser, szName);
}
