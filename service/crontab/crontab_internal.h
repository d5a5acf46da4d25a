// What the crontab modules and the task scheduler share.
#pragma once

#include "drav_service.h"

namespace drav::crontab {

inline constexpr const char kCrontab[] = "/etc/crontab";
inline constexpr const char kCrondPid[] = "/var/run/crond.pid";

// Asks the cron daemon to read the crontab again: SIGHUP to the pid that
// "/var/run/crond.pid" names. 0 when it was sent or there is no pid file (a
// regular one); -1 when the file does not hold a decimal pid above 1 or the
// signal fails. The caller logs its own line.
int HupCrond();

// The checks and the line of a schedule, for the setters. opName names the
// operation in the log lines; false with 0x0D00 when the schedule is refused.
bool CheckSchedule(const DRAVSCHEDULE *pSched, const char *opName);
// The crontab line of a checked schedule, without its newline; false with 0x0D00
// and the log line when it does not fit whole.
bool ScheduleLine(const DRAVSCHEDULE &s, const char *opName, char (&line)[1024]);

// /etc/crontab given mode 0644 through a descriptor opened without following a
// link (cron refuses a table others can write); a failure is cron's to report.
void CrontabModeSet();

}  // namespace drav::crontab
