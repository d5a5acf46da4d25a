/*
 * Passes only the device, no space name, to DRAVHASpaceDelete through CallEntry.
 */
#include "storage/ha/ha_internal.h"

int DRAVHALibSpaceDelete(const char *szDev) {
    return drav::ha::CallEntry("DRAVHASpaceDelete", -1, szDev);
}
