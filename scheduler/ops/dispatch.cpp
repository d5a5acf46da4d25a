/*
 * Routes task operations to the registered back-ends, after making sure that the registry is set
 * up. An operation on a task goes by the task's backend id and a pointer to the wanted function
 * member. A lookup has only a task id, so it asks the back-ends in index order.
 */
#include "scheduler/ops/ops_internal.h"

namespace drav::sched {

Dispatched Dispatch(DRAV_SCHED_TASK *pTask, const char *szOp,
                    int (*DRAV_SCHED_BACKEND::*op)(DRAV_SCHED_TASK *)) {
    if (DRAVSchedBackendInit() != 0) {
        QLIBC_LOG(LOG_ERR, "Init backend failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return {-1, false};
    }
    for (int i = 0; i < BackendCount(); ++i) {
        DRAV_SCHED_BACKEND &be = BackendAt(i);
        // A matching back-end without the operation is passed over as well, so a later record of
        // the same id can still serve it.
        if (be.id != pTask->backend || be.*op == nullptr) continue;
        int rc = (be.*op)(pTask);
        if (rc < 0)
            QLIBC_LOG(LOG_ERR, "Failed to %s for backend [%ld] id:[%ld] " QLIBC_ERR_STATE_FMT, szOp,
                      static_cast<long>(i), pTask->id, QLIBC_ERR_STATE_ARGS);
        return {rc, true};
    }
    QLIBC_LOG(LOG_ERR, "No %s backend (%ld) is found for task [%ld] ", szOp, pTask->backend,
              pTask->id);
    QLIBC_ERR(QLIBC_E_NOTFOUND);
    return {-1, false};
}

}  // namespace drav::sched

int DRAVSchedTaskGetDefault(DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    return drav::sched::Dispatch(pTask, "get_default", &DRAV_SCHED_BACKEND::fnGetDefault).result;
}

int DRAVSchedTaskGetById(long id, DRAV_SCHED_TASK *pTask) {
    using namespace drav::sched;
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    if (DRAVSchedBackendInit() != 0) {
        QLIBC_LOG(LOG_ERR, "Init backend failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    for (int i = 0; i < BackendCount(); ++i) {
        DRAV_SCHED_BACKEND &be = BackendAt(i);
        // A back-end without fnIsOwned is asked for every id; one that has it must answer 1 first.
        if ((be.fnIsOwned != nullptr && be.fnIsOwned(id) != 1) || be.fnGetById == nullptr) continue;
        int rc = be.fnGetById(id, pTask);
        if (rc < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get_by_id for backend [%d] id:[%ld] " QLIBC_ERR_STATE_FMT,
                      i, id, QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        // A result of 1 means found and becomes 0 for the caller. Other results that are not
        // negative move on to the next back-end, while a negative one has ended the search above.
        if (rc == 1) return 0;
    }
    QLIBC_LOG(LOG_ERR, "No %s backend is found for task [%ld] ", "get_by_id", id);
    return QLIBC_FAIL(QLIBC_E_NOTFOUND);
}

int DRAVSchedTaskCreate(DRAV_SCHED_TASK *pTask) {
    using namespace drav::sched;
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    // Dispatch also reports found as false when the setup fails, so the setup is tried first to
    // keep the plug-ins below for a missing back-end.
    if (DRAVSchedBackendInit() != 0) return -1;
    Dispatched d = Dispatch(pTask, "create", &DRAV_SCHED_BACKEND::fnCreate);
    if (d.found) return d.result;
    RunPostPlugins("task_create", nullptr, pTask, -1);
    return -1;
}
