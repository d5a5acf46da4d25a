/*
 * Gives the full model name within the 9705 family, or kUnknown for a null handle.
 */
#include "disk/eunit/eunit_internal.h"

const char *DRAVEBox9705UniqueGet(EBOX_HANDLE *pHandle) {
    if (pHandle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, drav::eunit::kUnknown);
    return drav::eunit::FullModelName(pHandle, drav::eunit::ChipFamily::k9705, QLIBC_E_CHILD);
}
