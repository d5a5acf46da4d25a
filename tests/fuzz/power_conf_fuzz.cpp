// The power schedule file over any content: both kinds read, and a rewrite of
// one kind that keeps the other.
#include "drav_power.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput("/etc/power_sched.conf", data, size)) return 0;
    DRAV_POWER_SCHED on[DRAV_POWER_SCHED_MAX] = {}, off[DRAV_POWER_SCHED_MAX] = {};
    (void)DRAVAutoPowerConfGet(DRAV_POWER_KIND_ON, DRAV_POWER_SCHED_MAX, on);
    (void)DRAVAutoPowerConfGet(DRAV_POWER_KIND_OFF, 2, off);
    int n = DRAVAutoPowerConfGet(DRAV_POWER_KIND_OFF, DRAV_POWER_SCHED_MAX, off);
    if (n >= 0) (void)DRAVAutoPowerConfSet(DRAV_POWER_KIND_ON, 1, on);
    return 0;
}
