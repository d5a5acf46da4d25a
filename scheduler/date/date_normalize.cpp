#include <ctime>

#include "scheduler/scheduler_internal.h"

int DRAVSchedDateNormalize(DRAV_SCHED_DATE *pDate) {
    if (!QLIBC_CHECK_ARG(pDate != nullptr, "((void *)0) != pDate")) return -1;
    struct tm tm = {};
    tm.tm_year = pDate->year - 1900;
    tm.tm_mon = pDate->month - 1;
    tm.tm_mday = pDate->day;
    tm.tm_hour = pDate->hour;
    tm.tm_min = pDate->minute;
    // The zone decides whether daylight saving holds: a summer date taken as
    // standard time would move an hour on, past midnight for the last hour.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    struct tm out;
    if (localtime_r(&t, &out) == nullptr) {
        QLIBC_ERR(QLIBC_E_CHILD);
        QLIBC_LOG(LOG_ERR, "localtime failed. %m");
        return -1;
    }
    *pDate = {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday,
              out.tm_wday,        out.tm_hour,    out.tm_min};
    return 0;
}
