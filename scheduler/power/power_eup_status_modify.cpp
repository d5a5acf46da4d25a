/*
 * Sets or clears the EUP bits of the Super I/O chip. The BIOS device is asked first, and an answer
 * of 2 leaves the chip untouched. Otherwise a LAN port with wake-up enabled clears them. A
 * non-zero answer also lets an enabled power-on entry clear them; with neither, they are set.
 */
#include <cstdio>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/platform/bios_hw.h"
#include "drav_disk.h"
#include "drav_service.h"
#include "scheduler/power/power_internal.h"
#include "scheduler/scheduler_errors.h"

namespace {

// Whether any power-on entry is enabled: 1, 0, or -1 when they cannot be read.
int AnyPowerOnEnabled() {
    DRAV_POWER_SCHED entries[DRAV_POWER_SCHED_MAX];
    int n = DRAVAutoPowerConfGet(DRAV_POWER_KIND_ON, DRAV_POWER_SCHED_MAX, entries);
    if (n < 0) return -1;
    for (int i = 0; i < n; ++i)
        if (entries[i].enabled == 1) return 1;
    return 0;
}

}  // namespace

int DRAVEupStatusModify(void) {
    int answer = 0;
    {
        // The device serves the query only; it is closed on every way out.
        qlibc::Fd fd(DRAVBiosOpen());
        if (fd.Get() < 0) return QLIBC_FAIL(QLIBC_E_OPEN);
        answer = qlibc::platform::BiosHw().eupQuery(fd.Get());
    }
    if (answer == 2) return 0;
    int ports = DRAVNetInternalLANPortNum();
    if (ports <= 0) return QLIBC_FAIL(drav::scheduler::kErrNoLanPort);
    for (int n = 0; n < ports; ++n) {
        char szIf[16];
        snprintf(szIf, sizeof(szIf), "eth%d", n);
        // Any non-zero result counts as enabled, and the first such port settles the matter before
        // the schedule is read.
        if (DRAVNetWOLIsEnabled(szIf) != 0) {
            DRAVSuperioEupControl(0);
            return 0;
        }
    }
    // With answer 0 the schedule has no say, so an enabled power-on entry does not keep the bits
    // clear.
    if (answer != 0) {
        int any = AnyPowerOnEnabled();
        if (any < 0) return -1;
        if (any == 1) {
            DRAVSuperioEupControl(0);
            return 0;
        }
    }
    DRAVSuperioEupControl(1);
    return 0;
}
