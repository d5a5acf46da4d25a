#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxPowerControl(EBOX_HANDLE *pHandle, int on) {
    using namespace drav::eunit;
    int current = -1;
    return Control3xxx(
        pHandle,
        [&] {
            if (pHandle->ops.IsPowerOn == nullptr) {
                QLIBC_LOG(LOG_ERR, "IsPowerOn is not implemented");
                return false;
            }
            current = pHandle->ops.IsPowerOn(pHandle, nullptr);
            // The button toggles: pressing it for a unit already there would undo the request.
            return current != -1 && current != (on ? 1 : 0);
        },
        [&] {
            // A press of the power button: bit 6 alone, held, then released.
            bool pressed = WordWrite(pHandle, 0x40);
            if (on) {
                qlibc::PauseMs(5);
            } else {
                SleepSeconds(7);
            }
            bool released = WordWrite(pHandle, 0);
            return pressed && released;
        });
}
