/*
 * Opens the default user cache through the shared account cache code.
 */
#include "share/user/user_internal.h"

DRAV_USER_DB *DRAVUserDBOpen(void) {
    return drav::account::OpenDefault(drav::user::kUserCache);
}
