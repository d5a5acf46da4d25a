/*
 * Finds the crontab line holding a command and parses it back into a schedule, the reverse of
 * ScheduleLine. It answers 1 when the schedule is filled, 0 when no line matches and -1 on a read
 * or format failure. A late failure leaves the structure partly overwritten, so its contents count
 * only when the answer is 1.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"
#include "service/crontab/crontab_internal.h"

namespace {

constexpr const char kOp[] = "DRAVScheduleGet";

// "*" or a list of day numbers; a day named twice counts once.
int ParseWeekdays(const char *szField) {
    if (strcmp(szField, "*") == 0) return 127;
    int weekdays = 0;
    for (const char *p = szField; *p != '\0';) {
        // atoi stops at the comma, so "1,3,5" sets 2 + 8 + 32 = 42.
        int day = atoi(p);
        if (day >= 0 && day <= 6)
            weekdays |= 1 << day;
        else if (day != 7)
            QLIBC_LOG_OP(LOG_ERR, kOp, ": wday field exceeded. : %d", day);
        const char *comma = strchr(p, ',');
        if (comma == nullptr) break;
        p = comma + 1;
    }
    return weekdays;
}

}  // namespace

int DRAVScheduleGet(const char *szCommand, PDRAVSCHEDULE pSched) {
    if (szCommand == nullptr || pSched == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    char line[1024];
    int rc = QLIBCFileGetLine(drav::crontab::kCrontab, szCommand, line, sizeof(line), 0);
    if (rc < 0) {
        QLIBC_LOG_OP(LOG_ERR, kOp, ": fail to get schedule line from /etc/crontab");
        return -1;
    }
    if (rc == 0) return QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, 0);
    // The scan's count is not tested. These start empty instead, so a line that breaks off early
    // shows up as an empty hour or weekday field.
    char hours[20] = "", days[20] = "";
    int minute = 0;
    pSched->szCommand[0] = '\0';
    sscanf(line, "%d\t%19s\t*\t*\t%19s\troot\t%1023s", &minute, hours, days, pSched->szCommand);
    if (hours[0] == '\0' || days[0] == '\0') {
        QLIBC_LOG_OP(LOG_ERR, kOp, ": wday or hours field from /etc/crontab is empty ");
        return -1;
    }
    pSched->minute = minute;
    pSched->weekdays = ParseWeekdays(days);
    int first = 0, last = 0, interval = 0;
    // "8-20/4" gives 8, 20 and 4, and "8" gives 8, 8 and 0. A range without a step, such as
    // "8-20", fits neither form and is refused.
    if (strchr(hours, '-') != nullptr && strchr(hours, '/') != nullptr) {
        sscanf(hours, "%d-%d/%d", &first, &last, &interval);
    } else if (strlen(hours) <= 2) {
        first = last = atoi(hours);
    } else {
        QLIBC_LOG_OP(LOG_ERR, kOp, ": hour field format error. : %s", hours);
        return -1;
    }
    if (first < 0 || first > 23 || last < 0 || last > 23 || interval < 0 || interval > 23) {
        QLIBC_LOG_OP(LOG_ERR, kOp, ": hour field exceeded. : ");
        return -1;
    }
    pSched->firstHour = first;
    pSched->lastHour = last;
    pSched->hourInterval = interval;
    // The first hour counts as a run: 8 to 20 by 4 gives 12 / 4 + 1 = 4 runs, at 8, 12, 16 and 20.
    pSched->runsPerDay = interval != 0 ? (last - first) / interval + 1 : 1;
    return 1;
}
