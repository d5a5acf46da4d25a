/*
 * Applies the shared cache check and rebuild to the group layout.
 */
#include "share/group/group_internal.h"

int DRAVGroupDBCheckAndRebuild(DRAV_GROUP_DB **ppDB) {
    return drav::account::CheckAndRebuild(drav::group::kGroupCache, ppDB);
}
