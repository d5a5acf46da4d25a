/*
 * Stores the domainjoined flag as yes or no and, for a join only, then calls
 * DRAVGroupAddDomainAdminGrp; a failure of either gives -1.
 */
#include "drav_service.h"
#include "drav_share.h"
#include "service/win/win_internal.h"

int DRAVWinDomainJoinedSet(int blJoined) {
    if (QLIBCINFOSetKeyValue("domainjoined", blJoined != 0 ? "yes" : "no") < 0) return -1;
    if (blJoined != 0 && DRAVGroupAddDomainAdminGrp() < 0) return -1;
    return 0;
}
