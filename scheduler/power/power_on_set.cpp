/*
 * Loads the stored power-on entries, packs the enabled ones with a valid time into a hardware
 * schedule and passes it to DRAVAutoPowerOnHwSet. The times stay local here.
 */
#include <cstring>

#include "core/cxx/log.h"
#include "scheduler/power/power_internal.h"

int DRAVAutoPowerOnSet(void) {
    DRAV_POWER_SCHED entries[DRAV_POWER_SCHED_MAX];
    int n = DRAVAutoPowerConfGet(DRAV_POWER_KIND_ON, DRAV_POWER_SCHED_MAX, entries);
    if (n < 0) return -1;
    DRAV_POWERON_HW_SCHED sched;
    memset(&sched, 0, sizeof(sched));
    for (int i = 0; i < n; ++i) {
        const DRAV_POWER_SCHED &e = entries[i];
        if (e.enabled != 1) continue;
        if (e.hour < 0 || e.hour > 23 || e.minute < 0 || e.minute > 59) {
            QLIBC_LOG(LOG_ERR, "skip power on entry %d of bad time %d:%d", i, e.hour, e.minute);
            continue;
        }
        // Slots are filled without gaps, so count can lag behind i when entries are skipped.
        uint8_t *slot = sched.slots[sched.count++];
        slot[0] = static_cast<uint8_t>(e.minute);
        slot[1] = static_cast<uint8_t>(e.hour);
        slot[2] = static_cast<uint8_t>(e.mask);
    }
    // With no usable entry the schedule is still sent, marked as disabled, so the device hears
    // that nothing is left.
    sched.enabled = sched.count >= 1 ? 1 : 0;
    DRAVEupStatusModify();
    if (DRAVAutoPowerOnHwSet(&sched) != 0) {
        QLIBC_LOG(LOG_ERR, "set auto poweron fail");
        return -1;
    }
    return 0;
}
