// The general back-end "dravschedule": its operations and the steps they share.
#pragma once

#include <string>

#include "scheduler/scheduler_internal.h"

namespace drav::dravschedule {

inline constexpr long kBackendId = DRAV_SCHED_BACKEND_GENERAL;
inline constexpr const char kTaskFile[] = "/usr/drav/etc/scheduled_tasks";
inline constexpr const char kWorkingCopy[] = "/tmp/scheduled_tasks";
// The task runner that cron starts as root, where only root can write.
inline constexpr const char kRunner[] = "/usr/drav/bin/dravschedtask";
// The words with which the lines of earlier releases start it: text matched
// in /etc/crontab to know those lines as this back-end's (written anew at the
// next synchronisation), never a file the library opens, runs or names.
inline constexpr const char kOldRunner[] = "/tmp/dravschedtask";

// Makes the working copy from the task file when it is missing or cannot be
// trusted (not a regular file, not root's, writable by others) and the task
// file is there. kReady: it can be read; kNone: there are no task files;
// kFailed: the task file is there but no working copy could be made from it,
// so that nothing may be read or changed (a change would lose stored tasks).
// The caller holds the task lock; the temporaries of killed changes go first.
enum class Copy { kReady, kNone, kFailed };
Copy WorkingCopy();

// The one change of the task files: the task's section under id written, or the
// section of id removed (pTask NULL). 1 written, 0 nothing to remove, -1 error.
int Write(long id, const DRAV_SCHED_TASK *pTask);
// The lowest free id; 0 or -1.
int NextId(long *pID);
// Refuses (0x0D00) what would give a bad crontab line or would not read back.
bool Storable(const DRAV_SCHED_TASK &task);

// A task's crontab line with its "\n": kLine; kNone for a task without one (disabled,
// or weekly without a day); kBad for one whose values make no valid line.
enum class Line { kLine, kNone, kBad };
Line CrontabLine(const DRAV_SCHED_TASK &task, std::string *pLine);

// The crontab's runner lines written anew from the stored tasks, with the pending
// task's line among them (in place of its stored version's, or beside it with
// keepStored); with onlyChanged a crontab that holds those lines already is left
// as it is and cron is not told. 0 or -1 logged.
int SyncWith(const DRAV_SCHED_TASK *pPending, bool keepStored, bool onlyChanged);
int Sync();
// Whether there is no crontab at all (a crontab that cannot be looked at counts
// as there).
bool NoCrontab();
// The start's sync: the crontab brought in line with the stored tasks where it is
// not (a change killed between its two files); 0 without a crontab.
int SyncAtStart();
// Create under the id given instead of the next free one (0: the next free one, as
// Create): 1 when a task of that id is stored (nothing changed).
int CreateAs(DRAV_SCHED_TASK *pTask, long id);
int Create(DRAV_SCHED_TASK *pTask);
int Set(DRAV_SCHED_TASK *pTask);
int Delete(long id);
int GetDefault(DRAV_SCHED_TASK *pTask);
int GetById(long id, DRAV_SCHED_TASK *pTask);
int Run(DRAV_SCHED_TASK *pTask, int *pStatusCode, char *szComment, size_t cbComment);
int List(DRAV_SCHED_TASK **pTaskList, int (*filter)(const DRAV_SCHED_TASK *pTask));

}  // namespace drav::dravschedule
