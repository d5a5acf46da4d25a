// The next trigger time: the first moment after now at which the task's crontab
// line fires and the runner runs it.
#include <chrono>
#include <cstdio>

#include "scheduler/scheduler_internal.h"

namespace {

using drav::sched::CronTimes;
namespace chr = std::chrono;

// Nine years of months from now: a task on 29 February waits eight years across a
// century year that has no leap day (2096 to 2104).
constexpr int kMonthsSearched = 12 * 9 + 1;

struct Moment {
    int year;
    unsigned month, day;
    unsigned long hour;
};

// The first run strictly after now (a run in the current minute has passed), in
// onlyYear when that is not 0; false when the line never fires again.
bool FirstRun(const CronTimes &c, int onlyYear, const DRAV_SCHED_DATE &now, Moment *pAt) {
    chr::year_month ym = chr::year{now.year} / chr::month{static_cast<unsigned>(now.month)};
    bool fromNow = true;
    if (onlyYear != 0 && onlyYear < now.year) return false;
    if (onlyYear > now.year) {
        ym = chr::year{onlyYear} / chr::January;
        fromNow = false;
    }
    const unsigned long nowKey = static_cast<unsigned long>(now.hour) * 100 + now.minute;
    for (int i = 0; i < kMonthsSearched; ++i, ym += chr::months{1}) {
        const int year = static_cast<int>(ym.year());
        const unsigned month = static_cast<unsigned>(ym.month());
        if (onlyYear != 0 && year != onlyYear) break;
        if (c.month != 0 && month != c.month) continue;
        const bool nowsMonth = fromNow && i == 0;
        const unsigned lastDay = static_cast<unsigned>((ym / chr::last).day());
        // A month without the day is skipped, as cron skips it.
        for (unsigned d = nowsMonth ? static_cast<unsigned>(now.day) : 1; d <= lastDay; ++d) {
            if (c.day != 0 && d != c.day) continue;
            const chr::weekday wd{chr::sys_days{ym / chr::day{d}}};
            if (c.weekdays != 0 && (c.weekdays >> wd.c_encoding() & 1) == 0) continue;
            const bool today = nowsMonth && d == static_cast<unsigned>(now.day);
            for (int h = 0; h < c.hourCount; ++h) {
                if (today && c.hours[h] * 100 + c.minute <= nowKey) continue;
                *pAt = {year, month, d, c.hours[h]};
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int DRAVSchedTaskTriggerDateGet(DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    DRAV_SCHED_TASK &task = *pTask;
    DRAV_SCHED_DATE now;
    if (DRAVSchedDateNow(&now) != 0) {
        QLIBC_LOG(LOG_ERR, "get date failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        QLIBC_LOG(LOG_ERR, "get trigger date failed. [%ld] " QLIBC_ERR_STATE_FMT, task.id,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    CronTimes times;
    Moment at;
    // The line of a once task fires every year; the runner runs it in its own year only.
    const bool once = task.type == DRAV_SCHED_TYPE_ONCE;
    const int onlyYear = once && task.startYear <= 9999 ? static_cast<int>(task.startYear) : 0;
    if (drav::sched::CronTimesOf(task, &times) != drav::sched::Fires::kFires ||
        (once && onlyYear == 0) || !FirstRun(times, onlyYear, now, &at)) {
        snprintf(task.szNextTriggerTime, sizeof(task.szNextTriggerTime), "N/A");
        return 0;
    }
    snprintf(task.szNextTriggerTime, sizeof(task.szNextTriggerTime), "%04d-%02u-%02u %02lu:%02lu",
             at.year, at.month, at.day, at.hour, times.minute);
    return 0;
}
