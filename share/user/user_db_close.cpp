/*
 * Closes a user cache through the shared account cache code.
 */
#include "share/user/user_internal.h"

void DRAVUserDBClose(DRAV_USER_DB *pDB) {
    drav::account::Close(drav::user::kUserCache, pDB);
}
