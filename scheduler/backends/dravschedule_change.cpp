// Create, set and delete: each a write of the task files, then the crontab sync, all
// under the task lock.
#include <cstdio>

#include "scheduler/backends/dravschedule_internal.h"

namespace drav::dravschedule {
namespace {

// The crontab follows the change; -1 with its log line when it cannot.
int SyncAfterChange() {
    if (Sync() == 0) return 0;
    QLIBC_LOG(LOG_ERR, "sync crontab failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
    return -1;
}

int WriteTask(long id, const DRAV_SCHED_TASK *pTask) {
    int rc = Write(id, pTask);
    if (rc < 0)
        QLIBC_LOG(LOG_ERR, "set task failed. [%ld] " QLIBC_ERR_STATE_FMT, id, QLIBC_ERR_STATE_ARGS);
    return rc;
}

}  // namespace

int Delete(long id) {
    drav::sched::TaskLock lock(drav::sched::TaskLock::kChange);
    if (!lock.Held()) return -1;
    int rc = WriteTask(id, nullptr);
    if (rc <= 0) return rc;
    return SyncAfterChange() == 0 ? 1 : -1;
}

int Set(DRAV_SCHED_TASK *pTask) {
    // A task not stored yet has no section to change: ids are positive.
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask") ||
        !QLIBC_CHECK_ARG(pTask->id > 0, "0 < pTask->id") || !Storable(*pTask))
        return -1;
    drav::sched::TaskLock lock(drav::sched::TaskLock::kChange);
    if (!lock.Held()) return -1;
    if (WriteTask(pTask->id, pTask) < 0) return -1;
    return SyncAfterChange();
}

int Create(DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask") || !Storable(*pTask)) return -1;
    // The id is free only while no other change comes between choosing and writing it.
    drav::sched::TaskLock lock(drav::sched::TaskLock::kChange);
    if (!lock.Held()) return -1;
    long id = 0;
    if (NextId(&id) != 0) return -1;
    if (pTask->szName[0] == '\0') snprintf(pTask->szName, sizeof(pTask->szName), "Task %ld", id);
    pTask->id = id;
    if (WriteTask(id, pTask) < 0) return -1;
    return SyncAfterChange();
}

}  // namespace drav::dravschedule
