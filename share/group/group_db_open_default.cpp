/*
 * Opens the default group cache through the shared account code.
 */
#include "share/group/group_internal.h"

DRAV_GROUP_DB *DRAVGroupDBOpenDefault(void) {
    return drav::account::OpenDefault(drav::group::kGroupCache);
}
