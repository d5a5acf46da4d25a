/*
 * Checks a schedule's numbers and turns it into one crontab line. CheckSchedule has to run before
 * ScheduleLine, which formats the fields as they are and tests only the length. A refusal by
 * either sets the parameter error and logs under the operation name passed in.
 */
#include <cstdio>
#include <string>

#include "core/cxx/log.h"
#include "service/crontab/crontab_internal.h"

namespace {

// "%d-%d/%d" for a stepped range, else the first hour.
std::string HourField(const DRAVSCHEDULE &s) {
    char buf[32];
    // Hours 8 to 20 with interval 4 give "8-20/4". With interval 0 the last hour is dropped, so 8
    // to 20 gives just "8".
    if (s.hourInterval != 0 && s.firstHour != s.lastHour)
        snprintf(buf, sizeof(buf), "%d-%d/%d", s.firstHour, s.lastHour, s.hourInterval);
    else
        snprintf(buf, sizeof(buf), "%d", s.firstHour);
    return buf;
}

// "*" for every day, else the days' numbers in ascending order.
std::string WeekdayField(const DRAVSCHEDULE &s) {
    if (s.weekdays == 127) return "*";
    std::string field;
    for (int day = 0; day <= 6; ++day) {
        // Bit 0 is day 0: a mask of 42 (2 + 8 + 32) gives "1,3,5".
        if ((s.weekdays & (1 << day)) == 0) continue;
        if (!field.empty()) field += ',';
        field += static_cast<char>('0' + day);
    }
    return field;
}

}  // namespace

namespace drav::crontab {

bool CheckSchedule(const DRAVSCHEDULE *pSched, const char *opName) {
    if (pSched == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG_OP(LOG_ERR, opName, ": PDRAVSCHEDULE is NULL");
        return false;
    }
    const DRAVSCHEDULE &s = *pSched;
    // At least one of the seven day bits must be set. The last hour may not come before the first,
    // so a range across midnight, such as 22 to 2, is refused.
    bool ok = (s.weekdays & 0x7F) != 0 && s.firstHour >= 0 && s.firstHour <= 23 &&
              s.lastHour >= s.firstHour && s.lastHour <= 23 && s.hourInterval >= 0 &&
              s.hourInterval <= 23 && s.minute >= 0 && s.minute <= 59;
    if (!ok) {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG_OP(LOG_ERR, opName, ": time or command error %d,%d,%d,%d,%s", s.firstHour,
                     s.minute, s.hourInterval, s.lastHour, s.szCommand);
    }
    return ok;
}

bool ScheduleLine(const DRAVSCHEDULE &s, const char *opName, char (&line)[1024]) {
    int n = snprintf(line, sizeof(line), "%d\t%s\t*\t*\t%s\troot\t%s", s.minute,
                     HourField(s).c_str(), WeekdayField(s).c_str(), s.szCommand);
    // snprintf returns the length the whole line needs, without its terminator: 1023 still fits,
    // 1024 is refused.
    if (n >= 0 && static_cast<size_t>(n) < sizeof(line)) return true;
    // A cut line would run another command: refused whole.
    QLIBC_ERR(QLIBC_E_PARAM);
    QLIBC_LOG_OP(LOG_ERR, opName, ": time or command error %d,%d,%d,%d,%s", s.firstHour, s.minute,
                 s.hourInterval, s.lastHour, s.szCommand);
    return false;
}

}  // namespace drav::crontab
