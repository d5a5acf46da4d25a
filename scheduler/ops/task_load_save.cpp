/*
 * Allocates, loads and saves task records, with id -1 marking a task that is not stored yet.
 * Loading that id gives the defaults and saving it creates a task; other ids go to the lookup or
 * the edit. An allocated task belongs to the caller, who must release it.
 */
#include <cstdlib>

#include "scheduler/ops/ops_internal.h"

DRAV_SCHED_TASK *DRAVSchedTaskAlloc(void) {
    auto *pTask = static_cast<DRAV_SCHED_TASK *>(calloc(1, sizeof(DRAV_SCHED_TASK)));
    if (pTask == nullptr) {
        QLIBC_LOG(LOG_ERR, "Allocate DRAV_SCHED_TASK failed. %m");
        QLIBC_ERR(QLIBC_E_NOMEM);
        return nullptr;
    }
    // The defaults come from the back-end that this field selects, so it must be set before the
    // call below.
    pTask->backend = DRAV_SCHED_BACKEND_GENERAL;
    if (DRAVSchedTaskGetDefault(pTask) != 0) {
        QLIBC_LOG(LOG_ERR, "Init task to default failed. " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        free(pTask);
        return nullptr;
    }
    return pTask;
}

int DRAVSchedTaskLoad(long id, DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(-1 <= id, "-1 <= id") ||
        !QLIBC_CHECK_ARG(pTask != nullptr, "NULL != pTask"))
        return -1;
    if (id == -1) {
        // The defaults depend on pTask->backend here too, so the caller must have set it; the
        // lookup by id does not read it.
        if (DRAVSchedTaskGetDefault(pTask) != 0) {
            QLIBC_LOG(LOG_ERR, "get default task failed. " QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        return 0;
    }
    if (DRAVSchedTaskGetById(id, pTask) != 0) {
        QLIBC_LOG(LOG_ERR, "get task failed. [%ld] " QLIBC_ERR_STATE_FMT, id, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

int DRAVSchedTaskSave(DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    if (pTask->id == -1) {
        // Any result other than 0 counts as a failure, a positive one too.
        if (DRAVSchedTaskCreate(pTask) != 0) {
            QLIBC_LOG(LOG_ERR, "Add task failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        return 0;
    }
    if (DRAVSchedTaskEdit(pTask) != 0) {
        QLIBC_LOG(LOG_ERR, "Set task failed. [%ld] " QLIBC_ERR_STATE_FMT, pTask->id,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
