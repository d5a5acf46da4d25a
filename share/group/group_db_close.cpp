/*
 * Closes a group database through the shared account cache code.
 */
#include "share/group/group_internal.h"

void DRAVGroupDBClose(DRAV_GROUP_DB *pDB) {
    drav::account::Close(drav::group::kGroupCache, pDB);
}
