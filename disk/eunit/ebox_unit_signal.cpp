#include "disk/eunit/eunit_internal.h"

// The chips take their own semaphores; the unit has none to take.
int DRAVEBoxUnitSignal(EBOX_HANDLE *pHandle) {
    (void)pHandle;
    QLIBC_LOG(LOG_ERR, "This function should not be called!!!.");
    return 1;
}
