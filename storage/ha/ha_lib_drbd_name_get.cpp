/*
 * Passes the space name and output buffer to DRAVDrbdNameGet through CallEntry.
 */
#include "storage/ha/ha_internal.h"

int DRAVHALibDrbdNameGet(const char *szSpace, char *szDev, int cbDev) {
    return drav::ha::CallEntry("DRAVDrbdNameGet", -1, szSpace, szDev, cbDev);
}
