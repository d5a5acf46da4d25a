/*
 * Cleans an array of names against a user cache opened just for this call. No group database is
 * given, so a group name that reaches the group check fails the whole list.
 */
#include "share/validuser/valid_user_internal.h"

int DRAVUserGetValidUserList(const char **pNames, char **ppOut, int *pcbOut) {
    if (pNames == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    DRAV_USER_DB *pUserDB = DRAVUserDBOpen();
    if (pUserDB == nullptr) return QLIBC_FAIL(QLIBC_E_OPEN);
    int rc = drav::validuser::UserValidListBuild(pNames, ppOut, pcbOut,
                                                 drav::validuser::AgainstOf(nullptr, pUserDB));
    DRAVUserDBClose(pUserDB);
    return rc;
}
