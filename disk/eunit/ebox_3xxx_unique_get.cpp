/*
 * Looks up the full model name within the 3xxx family.
 */
#include "disk/eunit/eunit_internal.h"

const char *DRAVEBox3xxxUniqueGet(EBOX_HANDLE *pHandle) {
    return drav::eunit::FullModelName(pHandle, drav::eunit::ChipFamily::k3xxx);
}
