// What the next trigger time and the crontab line agree on: the run hours of a
// day, the weekdays of a weekly task and the days on which the line fires.
#include <cstring>

#include "scheduler/scheduler_internal.h"

namespace drav::sched {
namespace {

bool KnownType(int type) {
    return type >= DRAV_SCHED_TYPE_ONCE && type <= DRAV_SCHED_TYPE_YEARLY;
}

}  // namespace

bool RunsOnWeekday(const DRAV_SCHED_TASK &task, int weekday) {
    size_t len = strnlen(task.szWeek, sizeof(task.szWeek));
    // A short week text counts as '0' past its end.
    return weekday >= 0 && static_cast<size_t>(weekday) < len && task.szWeek[weekday] != '0';
}

int DayRunHours(const DRAV_SCHED_TASK &task, unsigned long hours[24]) {
    if (task.runHour > 23) return 0;
    unsigned long last = task.lastWorkHour > task.runHour ? task.lastWorkHour : task.runHour;
    if (last > 23) last = 23;
    int n = 0;
    hours[n++] = task.runHour;
    if (task.repeatHour >= 1)
        for (unsigned long h = task.runHour + task.repeatHour; h <= last; h += task.repeatHour)
            hours[n++] = h;
    return n;
}

Fires CronTimesOf(const DRAV_SCHED_TASK &t, CronTimes *pTimes) {
    if (!KnownType(t.type) || t.runHour > 23 || t.runMin > 59 ||
        (DatedByDay(t.type) && (t.startDay < 1 || t.startDay > 31)) ||
        (DatedByMonth(t.type) && (t.startMonth < 1 || t.startMonth > 12)))
        return Fires::kBad;
    CronTimes &c = *pTimes;
    c.minute = t.runMin;
    c.hourCount = DayRunHours(t, c.hours);
    c.day = DatedByDay(t.type) ? t.startDay : 0;
    c.month = DatedByMonth(t.type) ? t.startMonth : 0;
    c.weekdays = 0;
    if (t.type == DRAV_SCHED_TYPE_WEEKLY) {
        for (int d = 0; d <= 6; ++d)
            if (RunsOnWeekday(t, d)) c.weekdays |= 1u << d;
        if (c.weekdays == 0) return Fires::kNever;
    }
    return Fires::kFires;
}

}  // namespace drav::sched
