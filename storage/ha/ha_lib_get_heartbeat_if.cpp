/*
 * Passes the caller's buffer and its size to HAGetHeartbeatIF through CallEntry.
 */
#include "storage/ha/ha_internal.h"

int HALibGetHeartbeatIF(char *szIF, int cbIF) {
    return drav::ha::CallEntry("HAGetHeartbeatIF", -1, szIF, cbIF);
}
