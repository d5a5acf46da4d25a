/*
 * Finds the stored spelling of a user name, from the user cache or, for domain names, from the
 * domain user database. It returns 0 when found and -1 otherwise.
 */
#include <sqlite3.h>

#include <cstring>

#include "drav/share_services.h"
#include "share/user/user_internal.h"

int USERGetRealUsername(const char *szName, char *szOut, int cbOut) {
    if (szOut == nullptr || szName == nullptr || cbOut <= 0) {
        QLIBC_LOG(LOG_ERR, "USERGetRealUsername Input NULL");
        return -1;
    }
    memset(szOut, 0, static_cast<size_t>(cbOut));
    char szUpper[493];
    if (!drav::user::UpperName(szName, szUpper, sizeof(szUpper))) return -1;
    // DRAVUserDBCheckExists calls back into this function only for domain names, so this branch
    // does not recurse.
    if (UserTypeGet(szName) != DRAV_USER_TYPE_DOMAIN) {
        drav::user::LockedCache cache;
        if (cache.Get() == nullptr) return -1;
        int found = DRAVUserDBCheckExists(cache.Get(), szUpper, static_cast<int>(strlen(szUpper)),
                                          szOut, cbOut);
        // Anything but 1 means not found, and the output is emptied in case the lookup wrote to
        // it.
        if (found != 1) szOut[0] = '\0';
        if (!cache.Finish()) return -1;
        return found == 1 ? 0 : -1;
    }
    // Read-only: a lookup never makes the database.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(drav::user::kDomainUserDb, &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        QLIBC_LOG(LOG_ERR, "Can't open database: %s", sqlite3_errmsg(db));
        // SQLite can hand out a handle even when opening fails; it carries the error message and
        // still has to be closed.
        sqlite3_close(db);
        return -1;
    }
    int found = drav::services::ForShares().winsDbCheckDomainUserExist(db, szName, szOut, cbOut);
    sqlite3_close(db);
    if (found != 1) {
        szOut[0] = '\0';
        return -1;
    }
    return 0;
}
