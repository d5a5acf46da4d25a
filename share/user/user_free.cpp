/*
 * Releases a user record with one free of its block.
 */
#include <cstdlib>

#include "share/user/user_internal.h"

void DRAVUserFree(DRAVUSER *pUser) {
    free(pUser);
}
