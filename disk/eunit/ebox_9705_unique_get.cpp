#include "disk/eunit/eunit_internal.h"

const char *DRAVEBox9705UniqueGet(EBOX_HANDLE *pHandle) {
    if (pHandle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, drav::eunit::kUnknown);
    return drav::eunit::FullModelName(pHandle, {"EV643", "EV9547", "EV9547rp"}, QLIBC_E_CHILD);
}
