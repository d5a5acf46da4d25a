/*
 * Runs the account cache's shared check-and-rebuild on the user cache layout.
 */
#include "share/user/user_internal.h"

int DRAVUserDBCheckAndRebuild(DRAV_USER_DB **ppDB) {
    return drav::account::CheckAndRebuild(drav::user::kUserCache, ppDB);
}
