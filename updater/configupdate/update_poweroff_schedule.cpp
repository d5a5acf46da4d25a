#include "core/cxx/fixed.h"
#include "drav/crontab.h"
#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

int UpdatePoweroffSchedule(void) {
    static const char kOld[] = "/sbin/poweroff";
    DRAVSCHEDULE sched = {};
    int found;
    while ((found = DRAVScheduleGet(kOld, &sched)) == 1) {
        // The new line takes the old one's place in one rewrite: a run cut short and
        // run again never writes a schedule twice.
        (void)qlibc::CopyCut(sched.szCommand, "/usr/drav/bin/drav_poweroff_feasible_check");
        if (drav::crontab::ScheduleReplaceNoHup(kOld, &sched) < 0) {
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
