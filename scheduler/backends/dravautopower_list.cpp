/*
 * Lists the schedule's entries as tasks and appends them to the caller's list. Both kinds are read
 * under one read lock and gathered in a local list that owns its tasks, so a failure midway frees
 * them and leaves the caller's list as it was. Each task is put at the head, so power-off tasks
 * come first, the highest index leading.
 */
#include <cstdio>
#include <cstdlib>

#include "drav/scheduler_owners.h"
#include "scheduler/backends/dravautopower_internal.h"

namespace drav::dravautopower {
namespace {

// The tasks of one kind put at the head of local; their count, or -1.
int ListKind(int kind, int (*filter)(const DRAV_SCHED_TASK *), drav::SchedTaskListPtr *local) {
    DRAV_POWER_SCHED entries[DRAV_POWER_SCHED_MAX];
    int n = ReadKind(kind, entries);
    if (n < 0) return -1;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        drav::SchedTaskPtr task(static_cast<DRAV_SCHED_TASK *>(calloc(1, sizeof(DRAV_SCHED_TASK))));
        if (task == nullptr) {
            QLIBC_LOG(LOG_ERR, "malloc DRAV_SCHED_TASK failed.");
            return QLIBC_FAIL(QLIBC_E_NOMEM);
        }
        if (GetDefault(task.get()) != 0) {
            QLIBC_LOG(LOG_ERR, "Get default failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        snprintf(task->szName, sizeof(task->szName), "Power%s task %d",
                 kind == DRAV_POWER_KIND_ON ? "On" : "Off", i);
        // The filter sees the finished task, so the id and fields are set before it is called.
        task->id = IdOf(&entries[i], kind);
        if (EntryToTask(entries[i], kind, task.get()) != 0) {
            QLIBC_LOG(LOG_ERR, "Get task from Power schedule failed. ");
            return -1;
        }
        // A rejected task is freed by its owner at the end of this round and is not counted.
        if (filter != nullptr && filter(task.get()) == 0) continue;
        // The old head must be released into next before reset, which would otherwise free the
        // list built so far.
        task->next = local->release();
        local->reset(task.release());
        ++count;
    }
    return count;
}

}  // namespace

int List(DRAV_SCHED_TASK **pTaskList, int (*filter)(const DRAV_SCHED_TASK *pTask)) {
    if (!QLIBC_CHECK_ARG(pTaskList != nullptr, "((void *)0) != pTaskList")) return -1;
    drav::sched::TaskLock lock(drav::sched::TaskLock::kRead);
    if (!lock.Held()) return -1;
    drav::SchedTaskListPtr local;
    int count = 0;
    for (int kind : {DRAV_POWER_KIND_ON, DRAV_POWER_KIND_OFF}) {
        int n = ListKind(kind, filter, &local);
        if (n < 0) return -1;
        count += n;
    }
    if (count == 0) return 0;
    // The caller may pass a list that already has tasks; the walk stops at its last null link, so
    // *pTaskList must be initialised.
    DRAV_SCHED_TASK **tail = pTaskList;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = local.release();
    return count;
}

}  // namespace drav::dravautopower
