#include "core/cxx/log.h"
#include "service/crontab/crontab_internal.h"

int DRAVScheduleSet(PDRAVSCHEDULE pSched, int append) {
    if (!drav::crontab::CheckSchedule(pSched, "DRAVScheduleSet")) return -1;
    if (DRAVScheduleSetNoHup(pSched, append) != 0) return -1;
    if (drav::crontab::HupCrond() != 0)
        qlibc::Log(LOG_ERR, "%s (%d) Failed to hup crond", "DRAVScheduleSet", __LINE__);
    return 0;
}
