// The system crontab beyond the C API of include/drav_service.h: what the
// configuration upgrade needs to put one schedule in the place of an old line.
#pragma once

#include "drav_service.h"

#pragma GCC visibility push(default)

namespace drav::crontab {

// The first line of "/etc/crontab" that holds szOld (the line DRAVScheduleGet reads
// for it) replaced by the schedule's line, in one rewrite of the file, so that a
// run cut short leaves the old line or the new one, never both; the cron daemon is
// not told. 0; -1 with its log line (0x0D00 for a schedule refused, 0x2000 when no
// line holds szOld).
int ScheduleReplaceNoHup(const char *szOld, PDRAVSCHEDULE pSched);

}  // namespace drav::crontab

#pragma GCC visibility pop
