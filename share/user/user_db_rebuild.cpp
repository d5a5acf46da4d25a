/*
 * Rebuilds the user cache through the shared account cache code.
 */
#include "share/user/user_internal.h"

int DRAVUserDBRebuild(void) {
    return drav::account::Rebuild(drav::user::kUserCache);
}
