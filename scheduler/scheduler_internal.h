// What the scheduler's modules share: the key table of a task, the table fill
// and the day's runs that the next trigger time and the crontab lines agree on.
#pragma once

#include <array>
#include <source_location>
#include <string>

#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "drav_scheduler.h"

// One key of a task as it travels in hashes and task files, built for one task:
// pValue points into that task.
struct DRAV_SCHED_PARM {
    const char *szKey;
    int bStore;
    int bRequired;
    const char *szDefault;
    void *pValue;
    int cbValue;
    const DRAV_SCHED_ENUM *pEnumList;
    int (*ToHashStr)(void *private_data, char *str, int size);
    int (*fnFromHashStr)(void *private_data, const char *str);
    int (*fnCompare)(const void *a, const void *b);
};

namespace drav::sched {

constexpr int kParmCount = 31;
constexpr int kKeyId = 0;
constexpr int kKeyCmd = 27;
// The 31 keys in their fixed order, then the {NULL} end.
using ParmTable = std::array<DRAV_SCHED_PARM, kParmCount + 1>;
ParmTable BuildParmTable(DRAV_SCHED_TASK *pTask);
// The index of a key in the table, or -1.
int ParmIndex(const char *szKey);

// Fills the task from the hash key by key (stored keys only; absent ones take their
// default unless required). 0, or -1 with the failure logged.
int TableFill(DRAV_SCHED_TASK *pTask, const QLIBSZHASH *pHash);

// The character of a week text for a weekday: past the text's end counts as '0'.
bool RunsOnWeekday(const DRAV_SCHED_TASK &task, int weekday);
// The hours of one day's runs into hours: runHour, then every repeatHour up to the
// larger of runHour and lastWorkHour, never past 23; their count (0 when runHour is
// above 23).
int DayRunHours(const DRAV_SCHED_TASK &task, unsigned long hours[24]);

// The schedule kinds whose line names a day of the month, and a month too.
inline bool DatedByDay(int type) {
    return type == DRAV_SCHED_TYPE_ONCE || type == DRAV_SCHED_TYPE_MONTHLY ||
           type == DRAV_SCHED_TYPE_YEARLY;
}
inline bool DatedByMonth(int type) {
    return type == DRAV_SCHED_TYPE_ONCE || type == DRAV_SCHED_TYPE_YEARLY;
}

// When a task's crontab line fires: at minute of each of the hours, on the days
// that match day of month, month (0: every one) and weekdays (bit n: weekday n,
// 0 Sunday; 0: every day). The line and the next trigger time are both made from it,
// so that the time shown is the time cron runs the task.
struct CronTimes {
    unsigned long minute;
    unsigned long hours[24];
    int hourCount;
    unsigned long day;
    unsigned long month;
    unsigned int weekdays;
};
// kFires; kNever for a weekly task without a day, which has no line; kBad for values
// that give no valid line (an unknown type, an hour or minute out of range, a start
// day or month out of range). The task's state is not looked at.
enum class Fires { kFires, kNever, kBad };
Fires CronTimesOf(const DRAV_SCHED_TASK &task, CronTimes *pTimes);

// The scheduler's named lock (qlibc::kSchedLock) over one change of the stored tasks of
// either back-end, whole: the next id, the task files or the power schedule, and the
// crontab lines made from them; or over one read of them. Exclusive for a change, shared
// for a read; a read inside a change nests in it. Released when the object goes. Not
// obtained in time: Held() is false, 0x0400 recorded and logged at the caller's place.
class TaskLock {
  public:
    enum Mode { kRead, kChange };
    explicit TaskLock(Mode mode, std::source_location where = std::source_location::current());
    TaskLock(const TaskLock &) = delete;
    TaskLock &operator=(const TaskLock &) = delete;
    bool Held() const { return lock_.Held(); }

  private:
    qlibc::NamedLock lock_;
};

// Fills a back-end's record with its operations when szName is its own name
// szOwn; the record keeps its id. 0, or -1 logged.
int InitBackend(const char *szName, const char *szOwn, const DRAV_SCHED_BACKEND &ops,
                DRAV_SCHED_BACKEND *pBackend);

// A back-end's default task: the key/value pairs through the table fill (a
// command taken as it is, without Base64). 0, or -1 with the failure logged.
int FillDefault(DRAV_SCHED_TASK *pTask, const char *const (*pairs)[2], size_t count);

// The run operation's argument checks: false with 0x0D00 recorded.
bool RunArgsOk(const DRAV_SCHED_TASK *pTask, const int *pStatusCode, const char *szComment,
               size_t cbComment);
// Runs a shell line and gives the run's status code: 3 done, 4 not started, 6
// killed (the signal in the comment), 7 failed (the exit status in the comment).
void RunLine(const char *szLine, int *pStatusCode, char *szComment, size_t cbComment);

}  // namespace drav::sched
