/*
 * Reads every section of the working copy into a task, drops those the filter refuses and appends
 * the rest to the caller's list. Tasks gather in a local list first, so the caller's list changes
 * only once all sections are done.
 */
#include <cstdlib>

#include "core/cxx/owners.h"
#include "drav/scheduler_owners.h"
#include "scheduler/backends/dravschedule_internal.h"

namespace drav::dravschedule {

int List(DRAV_SCHED_TASK **pTaskList, int (*filter)(const DRAV_SCHED_TASK *pTask)) {
    if (!QLIBC_CHECK_ARG(pTaskList != nullptr, "((void *)0) != pTaskList")) return -1;
    drav::sched::TaskLock lock(drav::sched::TaskLock::kRead);
    if (!lock.Held()) return -1;
    Copy copy = WorkingCopy();
    if (copy != Copy::kReady) return copy == Copy::kNone ? 0 : -1;
    qlibc::SzListPtr sections(QLIBCSzListAlloc(512));
    if (sections == nullptr) return -1;
    if (QLIBCFileEnumSection(kWorkingCopy, qlibc::InOut(sections)) < 0) return -1;
    if (sections == nullptr || sections->nItem == 0) return 0;
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(4096));
    if (hash == nullptr) return -1;
    drav::SchedTaskListPtr local;
    int count = 0;
    for (int i = 0; i < sections->nItem; ++i) {
        const char *szSection = QLIBCSzListGet(sections.get(), i);
        // One hash serves all sections; without clearing it, keys of the section before could show
        // up in this task.
        QLIBCSzHashRemoveAll(hash.get());
        if (QLIBCFileGetSection(kWorkingCopy, szSection, qlibc::InOut(hash)) < 0) {
            QLIBC_LOG(LOG_ERR, "Get section [%s] from [%s] failed. " QLIBC_ERR_STATE_FMT, szSection,
                      kWorkingCopy, QLIBC_ERR_STATE_ARGS);
            // A section that cannot be read or turned into a task is skipped, so it does not hide
            // the others.
            continue;
        }
        drav::SchedTaskPtr task(static_cast<DRAV_SCHED_TASK *>(calloc(1, sizeof(DRAV_SCHED_TASK))));
        if (task == nullptr) {
            QLIBC_LOG(LOG_ERR, "malloc DRAV_SCHED_TASK failed. key:[%s]", szSection);
            // The tasks gathered so far go with the local list, and the caller's list is as it
            // was.
            return QLIBC_FAIL(QLIBC_E_NOMEM);
        }
        if (DRAVSchedTaskFromHash(task.get(), hash.get()) != 0) {
            QLIBC_LOG(LOG_ERR, "Init task from hash failed. " QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            continue;
        }
        if (DRAVSchedTaskTriggerDateGet(task.get()) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to obtain next trigger time. id:[%ld]. " QLIBC_ERR_STATE_FMT,
                      task->id, QLIBC_ERR_STATE_ARGS);
            continue;
        }
        // The backend is set after this, so a filter cannot count on it.
        if (filter != nullptr && filter(task.get()) == 0) continue;
        task->backend = kBackendId;
        // Each task goes in front: sections 1, 2, 3 come out as 3, 2, 1. SyncWith sorts the list
        // for this reason.
        task->next = local.release();
        local.reset(task.release());
        ++count;
    }
    if (count == 0) return 0;
    // The caller's pointer must be null or head a valid list, whose end is looked for here. The
    // count returned covers the added tasks only.
    DRAV_SCHED_TASK **tail = pTaskList;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = local.release();
    return count;
}

}  // namespace drav::dravschedule
