/*
 * Looks a group up in the name database by its upper-case name, with kErrNoGroup as the error for
 * a missing one. A null szOut is accepted only when cbOut is 0.
 */
#include "share/group/group_internal.h"
#include "share/share_errors.h"

int DRAVGroupDBCheckExists(DRAV_GROUP_DB *pDB, const char *szUpperName, int cbName, char *szOut,
                           int cbOut) {
    if (pDB == nullptr || szUpperName == nullptr || (szOut == nullptr && cbOut != 0))
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    return drav::account::StoredName(pDB->pName, szUpperName, cbName, szOut, cbOut,
                                     drav::share::kErrNoGroup);
}
