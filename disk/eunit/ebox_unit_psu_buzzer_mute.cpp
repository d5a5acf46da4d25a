/*
 * Forwards the mute to the first chip; -1 without chip, slot or handle.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitPSUBuzzerMute(EBOX_HANDLE *pHandle) {
    if (pHandle == nullptr) {
        QLIBC_LOG(LOG_ERR, "Wrong parameter");
        return -1;
    }
    return drav::eunit::ForwardFirst(pHandle, &EBOX_SLOTS::PSUBuzzerMute, -1);
}
