/*
 * Passes the space first and the device second to DRAVHASpaceCreate through CallEntry.
 */
#include "storage/ha/ha_internal.h"

int DRAVHALibSpaceCreate(const char *szSpace, const char *szDev) {
    return drav::ha::CallEntry("DRAVHASpaceCreate", -1, szSpace, szDev);
}
