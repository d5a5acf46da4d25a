// A task's line in "/etc/crontab", and the values that can give one.
#include <cstdio>
#include <string>

#include "scheduler/backends/dravschedule_internal.h"

namespace drav::dravschedule {

using drav::sched::DatedByDay;
using drav::sched::DatedByMonth;

namespace {

// Whether some year has the day in the month (1 to 12): 29 February does.
bool SomeYearHas(unsigned long month, unsigned long day) {
    static constexpr unsigned long kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= kDays[month - 1];
}

}  // namespace

bool Storable(const DRAV_SCHED_TASK &t) {
    return QLIBC_CHECK_ARG(t.runHour <= 23, "23 >= pTask->runHour") &&
           QLIBC_CHECK_ARG(t.runMin <= 59, "59 >= pTask->runMin") &&
           QLIBC_CHECK_ARG(t.repeatHour <= 23, "23 >= pTask->repeatHour") &&
           QLIBC_CHECK_ARG(t.lastWorkHour <= 23, "23 >= pTask->lastWorkHour") &&
           QLIBC_CHECK_ARG(!DatedByDay(t.type) || (t.startDay >= 1 && t.startDay <= 31),
                           "1 <= pTask->startDay && 31 >= pTask->startDay") &&
           QLIBC_CHECK_ARG(!DatedByMonth(t.type) || (t.startMonth >= 1 && t.startMonth <= 12),
                           "1 <= pTask->startMonth && 12 >= pTask->startMonth") &&
           // A line on 30 February or 31 April never fires: such a task would never run.
           QLIBC_CHECK_ARG(!DatedByMonth(t.type) || SomeYearHas(t.startMonth, t.startDay),
                           "pTask->startDay within the days of pTask->startMonth") &&
           // A task whose date is not looked at still has to read back.
           QLIBC_CHECK_ARG(t.startDay <= 31, "31 >= pTask->startDay") &&
           QLIBC_CHECK_ARG(t.startMonth <= 12, "12 >= pTask->startMonth");
}

Line CrontabLine(const DRAV_SCHED_TASK &t, std::string *pLine) {
    if (t.state != DRAV_SCHED_STATE_ENABLED) return Line::kNone;
    drav::sched::CronTimes c;
    switch (drav::sched::CronTimesOf(t, &c)) {
        case drav::sched::Fires::kBad:
            return Line::kBad;
        case drav::sched::Fires::kNever:
            return Line::kNone;  // a weekly task on no day
        case drav::sched::Fires::kFires:
            break;
    }
    std::string &line = *pLine;
    line = std::to_string(c.minute) + "\t";
    for (int i = 0; i < c.hourCount; ++i) line += (i > 0 ? "," : "") + std::to_string(c.hours[i]);
    line += "\t";
    line += (c.day != 0 ? std::to_string(c.day) : "*") + "\t";
    line += (c.month != 0 ? std::to_string(c.month) : "*") + "\t";
    std::string days;
    for (int d = 0; d <= 6; ++d)
        if ((c.weekdays >> d & 1) != 0) days += (days.empty() ? "" : ",") + std::to_string(d);
    line += (days.empty() ? "*" : days) + "\t";
    char buf[128];
    snprintf(buf, sizeof(buf), "root\t%s --run id=%ld\n", kRunner, t.id);
    line += buf;
    return Line::kLine;
}

}  // namespace drav::dravschedule
