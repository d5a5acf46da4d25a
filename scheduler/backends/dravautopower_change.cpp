// Create, set and delete: each a write of the power schedule, then the sync of
// the hardware and the crontab, all under the task lock.
#include <cstring>

#include "core/cxx/fixed.h"
#include "scheduler/backends/dravautopower_internal.h"

namespace drav::dravautopower {
namespace {

// Only a negative result is logged; 0 and 1 pass through unchanged, so Delete can tell an entry
// that was not there from one it removed.
int WriteTask(long id, const DRAV_SCHED_TASK *pTask) {
    int rc = Write(id, pTask);
    if (rc < 0)
        QLIBC_LOG(LOG_ERR, "set task failed. [%ld] " QLIBC_ERR_STATE_FMT, id, QLIBC_ERR_STATE_ARGS);
    return rc;
}

// The schedule has been written by the time this runs and is not rolled back, so -1 here means a
// stored change whose sync failed.
int SyncAfterChange(const char *szWhat) {
    if (Sync() == 0) return 0;
    QLIBC_LOG(LOG_ERR, "%s failed. " QLIBC_ERR_STATE_FMT, szWhat, QLIBC_ERR_STATE_ARGS);
    return -1;
}

}  // namespace

// Returns 1 when an entry was removed and the sync worked, and 0 without any sync when the id is
// foreign or has no entry.
int Delete(long id) {
    drav::sched::TaskLock lock(drav::sched::TaskLock::kChange);
    if (!lock.Held()) return -1;
    int rc = WriteTask(id, nullptr);
    if (rc <= 0) return rc;
    return SyncAfterChange("sync power hw") == 0 ? 1 : -1;
}

int Set(DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    // Sync takes this same lock again while it is held here, so the lock has to allow nesting.
    drav::sched::TaskLock lock(drav::sched::TaskLock::kChange);
    if (!lock.Held()) return -1;
    // The task keeps its id, which no longer matches the new entry.
    if (WriteTask(pTask->id, pTask) < 0) return -1;
    return SyncAfterChange("sync hw autopower");
}

int Create(DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    DRAV_POWER_SCHED entry;
    // The conversion comes first because the id is computed from the entry's fields.
    if (!TaskToEntry(*pTask, &entry)) {
        QLIBCErrSet(QLIBC_E_PARAM);
        QLIBC_LOG(LOG_ERR, "convert task from power schedule failed. " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    int kind = 0;
    if (strcmp(pTask->szAppArgs, "poweron") == 0) {
        kind = DRAV_POWER_KIND_ON;
    } else if (strcmp(pTask->szAppArgs, "poweroff") == 0) {
        kind = DRAV_POWER_KIND_OFF;
    } else {
        QLIBC_LOG(LOG_ERR, "Invalid app args for power [%s]", pTask->szAppArgs);
        return -1;
    }
    // The id is made of the content, so creating a task equal to a stored one finds that entry and
    // overwrites it instead of adding a second.
    pTask->id = IdOf(&entry, kind);
    if (pTask->szName[0] == '\0') qlibc::CopyCut(pTask->szName, "Power task");
    drav::sched::TaskLock lock(drav::sched::TaskLock::kChange);
    if (!lock.Held()) return -1;
    if (WriteTask(pTask->id, pTask) < 0) return -1;
    return SyncAfterChange("sync power hw");
}

}  // namespace drav::dravautopower
