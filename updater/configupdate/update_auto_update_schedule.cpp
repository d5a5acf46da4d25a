#include "core/cxx/fixed.h"
#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

int UpdateAutoUpdateSchedule(void) {
    static const char kOld[] = "/usr/drav/bin/autoupdate.php";
    DRAVSCHEDULE sched = {};
    if (DRAVScheduleGet(kOld, &sched) <= 0) return 0;
    // The new line first: a run cut short leaves both, and the next run puts the
    // new one in place of itself and removes the old.
    (void)qlibc::CopyCut(sched.szCommand, "/usr/drav/sbin/dravupgrade --fetch-all");
    if (DRAVScheduleSet(&sched, 0) < 0) {
        UPDT_LIB_LOG("Fail to set autoupdate schedule. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (DRAVScheduleRemove(kOld) < 0) {
        UPDT_LIB_LOG("Fail to remove autoupdate schedule. " QLIBC_ERR_STATE_FMT,
                     QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
