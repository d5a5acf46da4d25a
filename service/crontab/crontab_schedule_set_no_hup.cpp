#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/cxx/log.h"
#include "service/crontab/crontab_internal.h"

namespace {

// "%d-%d/%d" for a stepped range, else the first hour.
std::string HourField(const DRAVSCHEDULE &s) {
    char buf[32];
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
        if ((s.weekdays & (1 << day)) == 0) continue;
        if (!field.empty()) field += ',';
        field += static_cast<char>('0' + day);
    }
    return field;
}

}  // namespace

int DRAVScheduleSetNoHup(PDRAVSCHEDULE pSched, int append) {
    if (!drav::crontab::CheckSchedule(pSched, "DRAVScheduleSetNoHup")) return -1;
    char line[1024];
    int n = snprintf(line, sizeof(line), "%d\t%s\t*\t*\t%s\troot\t%s", pSched->minute,
                     HourField(*pSched).c_str(), WeekdayField(*pSched).c_str(), pSched->szCommand);
    // A cut line would run another command: refused whole.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(line)) {
        QLIBC_LOG_OP(LOG_ERR, "DRAVScheduleSetNoHup", ": time or command error %d,%d,%d,%d,%s",
                     pSched->firstHour, pSched->minute, pSched->hourInterval, pSched->lastHour,
                     pSched->szCommand);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (append != 0) {
        if (QLIBCFileAddLine(drav::crontab::kCrontab, nullptr, line, 0x200) <= 0) {
            QLIBC_LOG_OP_SP(LOG_ERR, "DRAVScheduleSetNoHup",
                            " Failed to add line in crontab (0x%x)", QLIBCErrGet());
            return -1;
        }
        chmod(drav::crontab::kCrontab, 0644);
        return 0;
    }
    if (DRAVCrontabLineUpdate(pSched->szCommand, line, 0) != 0) {
        QLIBC_LOG_OP(LOG_ERR, "DRAVScheduleSetNoHup", ": fail to set the schedule to /etc/crontab");
        return -1;
    }
    return 0;
}
