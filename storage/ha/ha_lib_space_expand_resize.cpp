/*
 * Passes the space, then the device, to DRAVHASpaceExpandResize through CallEntry.
 */
#include "storage/ha/ha_internal.h"

int DRAVHALibSpaceExpandResize(const char *szSpace, const char *szDev) {
    return drav::ha::CallEntry("DRAVHASpaceExpandResize", -1, szSpace, szDev);
}
