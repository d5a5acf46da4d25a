#include "core/cxx/fixed.h"
#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

int UpdatePoweroffSchedule(void) {
    static const char kOld[] = "/sbin/poweroff";
    DRAVSCHEDULE sched = {};
    int found;
    while ((found = DRAVScheduleGet(kOld, &sched)) == 1) {
        // Each schedule gets its own new line before its old one goes.
        (void)qlibc::CopyCut(sched.szCommand, "/usr/drav/bin/drav_poweroff_feasible_check");
        if (DRAVScheduleSetNoHup(&sched, 1) < 0 || DRAVScheduleRemoveNoHup(kOld) < 0) {
            found = -1;
            break;
        }
        sched = {};
    }
    if (found < 0) {
        UPDT_LIB_LOG("Failed to get poweroff task");
        return -1;
    }
    return 0;
}
