/*
 * Writes a schedule to the crontab, then signals the cron daemon; a failed signal is only logged,
 * as the line is already written.
 */
#include "core/cxx/log.h"
#include "service/crontab/crontab_internal.h"

int DRAVScheduleSet(PDRAVSCHEDULE pSched, int append) {
    if (!drav::crontab::CheckSchedule(pSched, "DRAVScheduleSet")) return -1;
    if (DRAVScheduleSetNoHup(pSched, append) != 0) return -1;
    if (drav::crontab::HupCrond() != 0)
        QLIBC_LOG_OP_SP(LOG_ERR, "DRAVScheduleSet", " Failed to hup crond");
    return 0;
}
