/*
 * Seeds rand() from the time and the process id; later calls change nothing.
 */
#include <unistd.h>

#include <cstdlib>

#include "core/platform/machine.h"
#include "drav_scheduler.h"

void DRAVSchedRandSeedOnce(void) {
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    srand(static_cast<unsigned>(qlibc::platform::Machine().now() + getpid()));
}
