// What the next trigger time and the crontab line agree on: the run hours of a
// day and the weekdays of a weekly task.
#include <cstring>

#include "scheduler/scheduler_internal.h"

namespace drav::sched {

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

}  // namespace drav::sched
