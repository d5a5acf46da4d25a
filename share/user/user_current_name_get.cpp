/*
 * Names the current user from USERNAME, else from the effective uid, and reports root as SYSTEM.
 * The static buffer is overwritten by the next call.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cxx/fixed.h"
#include "share/user/user_internal.h"

const char *DRAVUserCurrentNameGet(void) {
    static char s_szName[256];
    memset(s_szName, 0, sizeof(s_szName));
    DRAVUSER *pUser = nullptr;
    const char *szName = getenv("USERNAME");
    if (szName == nullptr && DRAVUserGetByUid(geteuid(), &pUser) == 0) szName = pUser->szName;
    // Copied before DRAVUserFree, since szName may point into that record.
    if (szName != nullptr) (void)qlibc::CopyCut(s_szName, sizeof(s_szName), szName);
    if (strcmp(s_szName, "root") == 0) (void)snprintf(s_szName, sizeof(s_szName), "SYSTEM");
    DRAVUserFree(pUser);
    return s_szName;
}
