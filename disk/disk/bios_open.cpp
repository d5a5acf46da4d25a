/*
 * Passes the open request to the platform layer and returns its result unchanged.
 */
#include "core/platform/bios_hw.h"
#include "drav_disk.h"

int DRAVBiosOpen(void) {
    return qlibc::platform::BiosHw().open();
}
