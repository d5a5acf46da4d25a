/*
 * Gives back the host semaphore that DRAVEBox3xxxWait takes, by adding 1.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxSignal(EBOX_HANDLE *pHandle) {
    return drav::eunit::HostSemOp(pHandle, 1);
}
