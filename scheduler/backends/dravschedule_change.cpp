// Create, set and delete: each a write of the task files and the crontab sync, all
// under the task lock, in the order that leaves a task killed in the middle either
// stored with its crontab line or not stored: the line goes in before the task is
// stored, and goes after the task has left.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drav/scheduler_owners.h"
#include "scheduler/backends/dravschedule_internal.h"

namespace drav::dravschedule {
namespace {

// The crontab follows the change; -1 with its log line when it cannot.
int SyncAfterChange(int rc) {
    if (rc == 0) return 0;
    QLIBC_LOG(LOG_ERR, "sync crontab failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
    return -1;
}

int WriteTask(long id, const DRAV_SCHED_TASK *pTask) {
    int rc = Write(id, pTask);
    if (rc < 0)
        QLIBC_LOG(LOG_ERR, "set task failed. [%ld] " QLIBC_ERR_STATE_FMT, id, QLIBC_ERR_STATE_ARGS);
    return rc;
}

// The task's line put in (beside the stored version's with keepStored), then the
// task stored; a task that could not be stored takes its line out again. Without a
// crontab no line can stand: the task is stored and the sync fails, as ever.
int StoreWithLine(DRAV_SCHED_TASK *pTask, bool keepStored) {
    if (NoCrontab()) {
        if (WriteTask(pTask->id, pTask) < 0) return -1;
        return SyncAfterChange(Sync());
    }
    if (SyncAfterChange(SyncWith(pTask, keepStored, false)) != 0) return -1;
    if (WriteTask(pTask->id, pTask) >= 0) return 0;
    (void)Sync();
    return -1;
}

}  // namespace

int Delete(long id) {
    drav::sched::TaskLock lock(drav::sched::TaskLock::kChange);
    if (!lock.Held()) return -1;
    int rc = WriteTask(id, nullptr);
    if (rc <= 0) return rc;
    return SyncAfterChange(Sync()) == 0 ? 1 : -1;
}

int Set(DRAV_SCHED_TASK *pTask) {
    // A task not stored yet has no section to change: ids are positive.
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask") ||
        !QLIBC_CHECK_ARG(pTask->id > 0, "0 < pTask->id") || !Storable(*pTask))
        return -1;
    drav::sched::TaskLock lock(drav::sched::TaskLock::kChange);
    if (!lock.Held()) return -1;
    // Both versions' lines stand while either is stored; the old one goes last.
    drav::SchedTaskPtr stored(static_cast<DRAV_SCHED_TASK *>(calloc(1, sizeof(DRAV_SCHED_TASK))));
    std::string oldLine, newLine;
    bool twoLines = stored != nullptr && GetById(pTask->id, stored.get()) == 1 &&
                    CrontabLine(*stored, &oldLine) == Line::kLine &&
                    (CrontabLine(*pTask, &newLine) != Line::kLine || newLine != oldLine);
    if (StoreWithLine(pTask, twoLines) != 0) return -1;
    return twoLines ? SyncAfterChange(Sync()) : 0;
}

int CreateAs(DRAV_SCHED_TASK *pTask, long id) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask") || !Storable(*pTask)) return -1;
    // The id is free only while no other change comes between choosing and writing it.
    drav::sched::TaskLock lock(drav::sched::TaskLock::kChange);
    if (!lock.Held()) return -1;
    if (id <= 0) {
        if (NextId(&id) != 0) return -1;
    } else {
        drav::SchedTaskPtr stored(
            static_cast<DRAV_SCHED_TASK *>(calloc(1, sizeof(DRAV_SCHED_TASK))));
        if (stored == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
        int found = GetById(id, stored.get());
        if (found != 0) return found < 0 ? -1 : 1;
    }
    if (pTask->szName[0] == '\0') snprintf(pTask->szName, sizeof(pTask->szName), "Task %ld", id);
    pTask->id = id;
    return StoreWithLine(pTask, false);
}

int Create(DRAV_SCHED_TASK *pTask) {
    return CreateAs(pTask, 0);
}

}  // namespace drav::dravschedule
