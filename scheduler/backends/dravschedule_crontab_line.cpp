// A task's line in "/etc/crontab", and the values that can give one.
#include <cstdio>
#include <string>

#include "scheduler/backends/dravschedule_internal.h"

namespace drav::dravschedule {
namespace {

bool DatedByDay(int type) {
    return type == DRAV_SCHED_TYPE_ONCE || type == DRAV_SCHED_TYPE_MONTHLY ||
           type == DRAV_SCHED_TYPE_YEARLY;
}
bool DatedByMonth(int type) {
    return type == DRAV_SCHED_TYPE_ONCE || type == DRAV_SCHED_TYPE_YEARLY;
}
bool KnownType(int type) {
    return type >= DRAV_SCHED_TYPE_ONCE && type <= DRAV_SCHED_TYPE_YEARLY;
}

}  // namespace

bool Storable(const DRAV_SCHED_TASK &t) {
    return QLIBC_CHECK_ARG(t.runHour <= 23, "23 >= pTask->runHour") &&
           QLIBC_CHECK_ARG(t.runMin <= 59, "59 >= pTask->runMin") &&
           QLIBC_CHECK_ARG(!DatedByDay(t.type) || (t.startDay >= 1 && t.startDay <= 31),
                           "1 <= pTask->startDay && 31 >= pTask->startDay") &&
           QLIBC_CHECK_ARG(!DatedByMonth(t.type) || (t.startMonth >= 1 && t.startMonth <= 12),
                           "1 <= pTask->startMonth && 12 >= pTask->startMonth");
}

Line CrontabLine(const DRAV_SCHED_TASK &t, std::string *pLine) {
    if (t.state != DRAV_SCHED_STATE_ENABLED) return Line::kNone;
    if (!KnownType(t.type) || t.runHour > 23 || t.runMin > 59 ||
        (DatedByDay(t.type) && (t.startDay < 1 || t.startDay > 31)) ||
        (DatedByMonth(t.type) && (t.startMonth < 1 || t.startMonth > 12)))
        return Line::kBad;
    char buf[256];
    std::string &line = *pLine;
    line.clear();
    if (t.repeatHour >= 1) {
        unsigned long hours[24];
        int n = drav::sched::DayRunHours(t, hours);
        std::string list;
        for (int i = 0; i < n; ++i) list += (i > 0 ? "," : "") + std::to_string(hours[i]);
        snprintf(buf, sizeof(buf), "%lu\t%s\t", t.runMin, list.c_str());
    } else {
        snprintf(buf, sizeof(buf), "%lu\t%lu\t", t.runMin, t.runHour);
    }
    line += buf;
    switch (t.type) {
        case DRAV_SCHED_TYPE_ONCE:
        case DRAV_SCHED_TYPE_YEARLY:
            snprintf(buf, sizeof(buf), "%lu\t%lu\t*\t", t.startDay, t.startMonth);
            break;
        case DRAV_SCHED_TYPE_MONTHLY:
            snprintf(buf, sizeof(buf), "%lu\t*\t*\t", t.startDay);
            break;
        case DRAV_SCHED_TYPE_WEEKLY: {
            std::string days;
            for (int d = 0; d <= 6; ++d)
                if (drav::sched::RunsOnWeekday(t, d))
                    days += (days.empty() ? "" : ",") + std::to_string(d);
            if (days.empty()) return Line::kNone;  // runs on no day
            snprintf(buf, sizeof(buf), "*\t*\t%s\t", days.c_str());
            break;
        }
        default:
            snprintf(buf, sizeof(buf), "*\t*\t*\t");
            break;
    }
    line += buf;
    snprintf(buf, sizeof(buf), "root\t%s --run id=%ld\n", kRunner, t.id);
    line += buf;
    return Line::kLine;
}

}  // namespace drav::dravschedule
