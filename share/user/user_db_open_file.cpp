/*
 * Opens a user cache at the given base path, using the user layout.
 */
#include "share/user/user_internal.h"

int DRAVUserDBOpenFile(DRAV_USER_DB **ppDB, const char *szBase) {
    return drav::account::OpenWithBuild(drav::user::kUserCache, ppDB, szBase);
}
