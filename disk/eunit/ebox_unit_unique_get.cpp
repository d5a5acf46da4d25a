/*
 * Takes the unit's name from its first chip, or gives the static kUnknown text.
 */
#include "disk/eunit/eunit_internal.h"

const char *DRAVEBoxUnitUniqueGet(EBOX_HANDLE *pHandle) {
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::UniqueGet,
                                     static_cast<const char *>(drav::eunit::kUnknown));
}
