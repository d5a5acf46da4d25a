// The automatic power back-end "dravautopower": the entries of the power
// schedule shown as tasks, their ids, and the operations.
#pragma once

#include "drav_power.h"
#include "scheduler/scheduler_internal.h"

namespace drav::dravautopower {

inline constexpr long kBackendId = DRAV_SCHED_BACKEND_AUTOPOWER;
inline constexpr const char kPowerOffCheck[] = "/usr/drav/bin/drav_poweroff_feasible_check";

// The id of an entry of a kind, or -1 for a missing entry.
long IdOf(const DRAV_POWER_SCHED *pEntry, int kind);
// Decodes an id: true with the entry and kind when it is one of ours.
bool Decode(long id, DRAV_POWER_SCHED *pEntry, int *pKind);
// The task fields of an entry, over a default task; 0 or -1.
int EntryToTask(const DRAV_POWER_SCHED &entry, int kind, DRAV_SCHED_TASK *pTask);
// The entry a task stands for; false for a time out of range.
bool TaskToEntry(const DRAV_SCHED_TASK &task, DRAV_POWER_SCHED *pEntry);
// The entries of a kind (at most 100): their number, or -1 logged.
int ReadKind(int kind, DRAV_POWER_SCHED (&entries)[DRAV_POWER_SCHED_MAX]);
// The entries of an id's kind and where the id's entry stands among them.
struct Lookup {
    DRAV_POWER_SCHED decoded;
    int kind;
    DRAV_POWER_SCHED entries[DRAV_POWER_SCHED_MAX];
    int count;
    int index;  // -1: the id has no entry
};
// 1 read, 0 not one of our ids, -1 logged.
int Find(long id, Lookup *pFound);
// The one change of the schedule: the entry of id replaced by the task's (or
// appended), or removed (pTask NULL). 1 written, 0 nothing to do, -1 error.
int Write(long id, const DRAV_SCHED_TASK *pTask);

int Sync();
int Create(DRAV_SCHED_TASK *pTask);
int Set(DRAV_SCHED_TASK *pTask);
int Delete(long id);
int GetDefault(DRAV_SCHED_TASK *pTask);
int IsOwned(long id);
int GetById(long id, DRAV_SCHED_TASK *pTask);
int Run(DRAV_SCHED_TASK *pTask, int *pStatusCode, char *szComment, size_t cbComment);
int List(DRAV_SCHED_TASK **pTaskList, int (*filter)(const DRAV_SCHED_TASK *pTask));

}  // namespace drav::dravautopower
