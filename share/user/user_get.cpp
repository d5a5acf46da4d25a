/*
 * Chooses where a user record comes from by the form of the name: local names from the cache,
 * domain and LDAP names from the C library. A local name the cache lacks fails without trying the
 * C library.
 */
#include "share/user/user_internal.h"

namespace {

// A local user from the cache, under the account lock.
int UserGetFromDB(const char *szName, DRAVUSER **ppUser) {
    if (UserTypeGet(szName) != DRAV_USER_TYPE_LOCAL) return -1;
    char szUpper[492];
    if (!drav::user::UpperName(szName, szUpper, sizeof(szUpper))) return -1;
    drav::user::LockedCache cache;
    if (cache.Get() == nullptr) return -1;
    int rc = DRAVUserDBGet(cache.Get(), szUpper, ppUser);
    // The lookup's result counts only if Finish succeeds; otherwise the answer is -1.
    return cache.Finish() ? rc : -1;
}

}  // namespace

int DRAVUserGet(const char *szName, DRAVUSER **ppUser) {
    if (!QLIBC_CHECK_ARG(nullptr != szName, "((void *)0) != szUserName") ||
        !QLIBC_CHECK_ARG(nullptr != ppUser, "NULL != ppUser"))
        return -1;
    if (UserTypeGet(szName) == DRAV_USER_TYPE_LOCAL) return UserGetFromDB(szName, ppUser);
    return drav::user::FillFromSystem(ppUser, szName);
}
