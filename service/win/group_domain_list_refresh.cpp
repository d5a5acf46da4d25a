/*
 * Rebuilds the domain group list when forced or stale; any build failure becomes -1.
 */
#include "drav_service.h"
#include "share/group/group_internal.h"

int DRAVGroupDomainListRefresh(int blForce) {
    if (blForce || DRAVWinDomainListIsStale("/usr/drav/etc/private/domain_group") == 1)
        return DRAVWinDomainUGListBuild(DRAV_WIN_UG_GROUP, nullptr) != 0 ? -1 : 0;
    return 0;
}
