// What the scheduler's tests share: task records, Base64 texts, log patterns,
// the fixed "now" and the task files.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "include/drav_scheduler.h"
#include "support/processes.h"

namespace schedtest {

struct TaskDeleter {
    void operator()(DRAV_SCHED_TASK *p) const { free(p); }
};
using Task = std::unique_ptr<DRAV_SCHED_TASK, TaskDeleter>;
// A zeroed record.
Task NewTask();

std::string Base64(const std::string &text);
// The pattern of the argument message for a check's text.
std::string Invalid(const std::string &check);

// Fixes "now" for the library at a local time of the zone (TZ is set too).
void SetNow(const char *szZone, const char *szLocal /* "YYYY-MM-DD HH:MM" */);

}  // namespace schedtest

namespace schedtest {

inline constexpr const char kTaskFile[] = "/usr/drav/etc/scheduled_tasks";
inline constexpr const char kWorkingCopy[] = "/tmp/scheduled_tasks";
inline constexpr const char kCrontab[] = "/etc/crontab";

// A task as the general back-end's default would give it: daily at hour:min,
// enabled, with the command.
Task DailyTask(unsigned long hour, unsigned long min, const char *szCmd = "true");

// Writes a task file with one section per task.
void WriteTaskFile(const std::string &path, const std::vector<const DRAV_SCHED_TASK *> &tasks);
// The ids of the sections of a task file, each of which must read back as a task.
std::vector<long> StoredIds(const std::string &path);

// The general back-end's record, filled by its initialisation.
DRAV_SCHED_BACKEND GeneralBackend();

// A stand-in cron daemon, its pid in "/var/run/crond.pid": a shell that counts
// the SIGHUPs it gets in "/tmp/hups". Killed when the object goes.
class StandInCron {
  public:
    StandInCron();
    ~StandInCron();
    StandInCron(const StandInCron &) = delete;
    StandInCron &operator=(const StandInCron &) = delete;
    // How many it has counted, every one sent before the call among them.
    size_t Hups() const;

  private:
    testsupport::SignalRecorder recorder_;
};

}  // namespace schedtest
