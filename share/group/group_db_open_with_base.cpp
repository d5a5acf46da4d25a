/*
 * Opens the group cache at a base the caller names.
 */
#include "share/group/group_internal.h"

int DRAVGroupDBOpenWithBase(DRAV_GROUP_DB **ppDB, const char *szBase) {
    return drav::account::OpenWithBuild(drav::group::kGroupCache, ppDB, szBase);
}
