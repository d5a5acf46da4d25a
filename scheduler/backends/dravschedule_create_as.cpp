/*
 * Hands out task ids and creates tasks under a chosen id by way of the dravschedule functions.
 */
#include "drav/scheduler_tasks.h"
#include "scheduler/backends/dravschedule_internal.h"

namespace drav::sched {

int NextTaskId(long *pId) {
    if (!QLIBC_CHECK_ARG(pId != nullptr, "((void *)0) != pId")) return -1;
    if (dravschedule::NextId(pId) == 0) return 0;
    QLIBC_LOG(LOG_ERR, "Get next id failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
    return -1;
}

int CreateTaskAs(DRAV_SCHED_TASK *pTask, long id) {
    // CreateAs takes 0 as "the next free id", so 0 is refused here.
    if (!QLIBC_CHECK_ARG(id > 0, "0 < id")) return -1;
    int rc = dravschedule::CreateAs(pTask, id);
    // An rc of 1, the id being stored already, sets no backend here.
    if (rc == 0 && pTask != nullptr) pTask->backend = dravschedule::kBackendId;
    return rc;
}

}  // namespace drav::sched
