/*
 * Builds the host's directory name, ending in "host3/" for 3, and tests that directory.
 */
#include <cstdio>

#include "disk/eunit/eunit_internal.h"

int DRAVEBoxHostIsPortMultiplier(unsigned host) {
    char dir[64];
    snprintf(dir, sizeof(dir), "%shost%u/", drav::eunit::kHostDir, host);
    return drav::eunit::EBoxHostDirIsPortMultiplier(dir) ? 1 : 0;
}
