/*
 * Finds a user record by uid, first in the cache and then through the C library. The uid database
 * gives a name, which in turn is the key for DRAVUserDBGet.
 */
#include <cstdio>
#include <cstring>

#include "share/user/user_internal.h"

namespace drav::user {

int UserDBGetByUid(unsigned uid, DRAVUSER **ppUser) {
    if (ppUser == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    LockedCache cache;
    DRAV_USER_DB *pDB = cache.Get();
    if (pDB == nullptr) return -1;
    // Sixteen zero-padded digits and the terminator: uid 1026 becomes "0000000000001026", and all
    // 17 bytes form the key.
    char szKey[17];
    (void)snprintf(szKey, sizeof(szKey), "%016u", uid);
    void *pName = nullptr;
    int cbName = 0;
    int rc = -1;
    if (QLIBCBdbGet(pDB->pUid, szKey, sizeof(szKey), &pName, &cbName) != 0) {
        QLIBC_ERR(drav::share::kErrNoUser);
    } else {
        std::string name(static_cast<char *>(pName), strnlen(static_cast<char *>(pName), cbName));
        // Domain and directory users: the caller asks the C library.
        if (UserTypeGet(name.c_str()) == DRAV_USER_TYPE_LOCAL)
            rc = DRAVUserDBGet(pDB, name.c_str(), ppUser);
    }
    QLIBCBdbFree(pName);
    if (!cache.Finish()) rc = -1;
    return rc;
}

}  // namespace drav::user

int DRAVUserGetByUid(unsigned uid, DRAVUSER **ppUser) {
    if (!QLIBC_CHECK_ARG(nullptr != ppUser, "((void *)0) != ppUser")) return -1;
    // Whatever made the cache lookup fail, be it a missing uid, a non-local name or a cache that
    // would not open, the C library is asked next.
    if (drav::user::UserDBGetByUid(uid, ppUser) == 0) return 0;
    return drav::user::FillFromUid(uid, ppUser);
}
