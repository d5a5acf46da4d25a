/*
 * Starts a rebuild of the user lists when forced or when domain_user is stale; otherwise returns 0
 * at once.
 */
#include "service/win/win_internal.h"

int DRAVWinDomainUserListRefresh(int blForce) {
    if (blForce || DRAVWinDomainListIsStale("/usr/drav/etc/private/domain_user") == 1)
        return DRAVWinDomainUGListBuild(DRAV_WIN_UG_USER, nullptr) != 0 ? -1 : 0;
    return 0;
}
