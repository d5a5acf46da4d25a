/*
 * Gives the current local date and time, with the month from 1 and the weekday from 0 for Sunday.
 */
#include "core/platform/machine.h"
#include "scheduler/scheduler_internal.h"

int DRAVSchedDateNow(DRAV_SCHED_DATE *pDate) {
    if (!QLIBC_CHECK_ARG(pDate != nullptr, "((void *)0) != pDate")) return -1;
    // The time comes from the platform's Machine object, not straight from the system clock.
    time_t now = qlibc::platform::Machine().now();
    struct tm tm;
    if (now == static_cast<time_t>(-1) || localtime_r(&now, &tm) == nullptr) {
        QLIBC_ERR(QLIBC_E_CHILD);
        QLIBC_LOG(LOG_ERR, "localtime failed. %m");
        return -1;
    }
    *pDate = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min};
    return 0;
}
