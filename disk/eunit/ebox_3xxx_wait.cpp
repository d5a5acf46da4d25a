/*
 * Takes the host semaphore by subtracting 1; DRAVEBox3xxxSignal gives it back.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxWait(EBOX_HANDLE *pHandle) {
    return drav::eunit::HostSemOp(pHandle, -1);
}
