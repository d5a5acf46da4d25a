/*
 * Calls HANodeRoleGet through CallEntry with 0 as second argument, not -1.
 */
#include "storage/ha/ha_internal.h"

int HALibNodeRoleGet(void) {
    return drav::ha::CallEntry("HANodeRoleGet", 0);
}
