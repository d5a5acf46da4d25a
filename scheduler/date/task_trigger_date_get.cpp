#include <cstdio>

#include "scheduler/scheduler_internal.h"

using drav::sched::DayRunHours;
using drav::sched::RunsOnWeekday;

namespace {

enum class Step { kToday, kLater, kStart };

// Step 2: whether today can still hold a run, or the start date is ahead.
Step FirstStep(const DRAV_SCHED_TASK &task, const DRAV_SCHED_DATE &now,
               const DRAV_SCHED_DATE &start) {
    switch (task.type) {
        case DRAV_SCHED_TYPE_DAILY:
            return Step::kToday;
        case DRAV_SCHED_TYPE_WEEKLY:
            return RunsOnWeekday(task, now.weekday) ? Step::kToday : Step::kLater;
        default:
            break;
    }
    int order = DRAVSchedDateCompare(&now, &start);
    if (order < 0) return Step::kStart;
    if (order == 0) return Step::kToday;
    if (task.type == DRAV_SCHED_TYPE_MONTHLY)
        return now.day == start.day ? Step::kToday : Step::kLater;
    if (task.type == DRAV_SCHED_TYPE_YEARLY)
        return now.month == start.month && now.day == start.day ? Step::kToday : Step::kLater;
    return Step::kLater;
}

// Step 3: the first run time of today strictly after now.
bool RunLeftToday(const DRAV_SCHED_TASK &task, const DRAV_SCHED_DATE &now, unsigned long *pHour) {
    unsigned long hours[24];
    int n = DayRunHours(task, hours);
    unsigned long nowKey = static_cast<unsigned long>(now.hour) * 100 + now.minute;
    for (int i = 0; i < n; ++i) {
        if (hours[i] * 100 + task.runMin > nowKey) {
            *pHour = hours[i];
            return true;
        }
    }
    return false;
}

// Step 4: the date of the next run after today, not normalised.
void LaterDate(const DRAV_SCHED_TASK &task, const DRAV_SCHED_DATE &start, DRAV_SCHED_DATE *pDate) {
    DRAV_SCHED_DATE &d = *pDate;
    switch (task.type) {
        case DRAV_SCHED_TYPE_DAILY:
            d.day += 1;
            break;
        case DRAV_SCHED_TYPE_WEEKLY: {
            int i = 1;
            while (i <= 7 && !RunsOnWeekday(task, (d.weekday + i) % 7)) ++i;
            d.day += i;  // 8 when no day is set
            break;
        }
        case DRAV_SCHED_TYPE_MONTHLY:
            if (d.day >= start.day) d.month += 1;
            d.day = start.day;
            break;
        case DRAV_SCHED_TYPE_YEARLY:
            if (start.month < d.month || (start.month == d.month && start.day <= d.day))
                d.year += 1;
            d.month = start.month;
            d.day = start.day;
            break;
        default:
            break;
    }
}

}  // namespace

int DRAVSchedTaskTriggerDateGet(DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    const DRAV_SCHED_TASK &task = *pTask;
    DRAV_SCHED_DATE now;
    if (DRAVSchedDateNow(&now) != 0) {
        QLIBC_LOG(LOG_ERR, "get date failed. " DRAV_SCHED_ERR_FMT, DRAV_SCHED_ERR_ARGS);
        QLIBC_LOG(LOG_ERR, "get trigger date failed. [%ld] " DRAV_SCHED_ERR_FMT, task.id,
                  DRAV_SCHED_ERR_ARGS);
        return -1;
    }
    DRAV_SCHED_DATE start = {static_cast<int>(task.startYear),
                             static_cast<int>(task.startMonth),
                             static_cast<int>(task.startDay),
                             0,
                             0,
                             0};
    DRAV_SCHED_DATE at = now;
    unsigned long hour = task.runHour;
    Step step = FirstStep(task, now, start);
    if (step == Step::kStart) {
        at = start;  // as stored, not normalised
    } else if (step == Step::kLater || !RunLeftToday(task, now, &hour)) {
        if (task.type == DRAV_SCHED_TYPE_ONCE) {
            snprintf(pTask->szNextTriggerTime, sizeof(pTask->szNextTriggerTime), "N/A");
            return 0;
        }
        LaterDate(task, start, &at);
        // Still at now's hour and minute, so that a day past the month's end rolls over.
        if (DRAVSchedDateNormalize(&at) != 0) {
            QLIBC_LOG(LOG_ERR, "date normalization failed. " DRAV_SCHED_ERR_FMT,
                      DRAV_SCHED_ERR_ARGS);
            QLIBC_LOG(LOG_ERR, "get trigger date failed. [%ld] " DRAV_SCHED_ERR_FMT, task.id,
                      DRAV_SCHED_ERR_ARGS);
            return -1;
        }
        hour = task.runHour;
    }
    snprintf(pTask->szNextTriggerTime, sizeof(pTask->szNextTriggerTime),
             "%04u-%02u-%02u %02lu:%02lu", static_cast<unsigned>(at.year),
             static_cast<unsigned>(at.month), static_cast<unsigned>(at.day), hour, task.runMin);
    return 0;
}
