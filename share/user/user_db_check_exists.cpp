/*
 * Tells whether an upper-cased user name exists and can hand back its stored spelling.
 */
#include <cstring>

#include "share/user/user_internal.h"

int DRAVUserDBCheckExists(DRAV_USER_DB *pDB, const char *szUpperName, int cbName, char *szOut,
                          int cbOut) {
    if (pDB == nullptr || szUpperName == nullptr || (szOut == nullptr && cbOut != 0))
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    // Domain names bypass pDB; USERGetRealUsername's 0 becomes 1 here and its failures become 0.
    if (UserTypeGet(szUpperName) == DRAV_USER_TYPE_DOMAIN) {
        char szStored[1024];
        // USERGetRealUsername refuses a null buffer, so a local one stands in when only the answer
        // is wanted.
        bool own = szOut == nullptr;
        return USERGetRealUsername(szUpperName, own ? szStored : szOut,
                                   own ? static_cast<int>(sizeof(szStored)) : cbOut) == 0
                   ? 1
                   : 0;
    }
    return drav::account::StoredName(pDB->pName, szUpperName, cbName, szOut, cbOut,
                                     drav::share::kErrNoUser);
}
