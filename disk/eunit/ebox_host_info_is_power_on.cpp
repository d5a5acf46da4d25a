#include "disk/eunit/eunit_internal.h"

int DRAVEBoxHostInfoIsPowerOn(EBOX_HOST_INFO *pInfo) {
    if (pInfo == nullptr || pInfo->handle.ops.IsPowerOn == nullptr) return 0;
    // An error answer (-1) counts as on: the unit is asked rather than skipped.
    return pInfo->handle.ops.IsPowerOn(&pInfo->handle, nullptr) != 0 ? 1 : 0;
}
