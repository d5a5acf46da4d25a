/*
 * Edits a stored task with plug-in runs before and after the change, and offers the after-run
 * alone to other operations. The stored task is fetched first, because the plug-ins get the old
 * values beside the new ones and an unknown id must stop the edit.
 */
#include <cstdlib>

#include "drav/scheduler_owners.h"
#include "scheduler/ops/ops_internal.h"

namespace {

using CtxPtr = qlibc::MallocPtr<DRAV_SCHED_PLUGIN_CTX>;

CtxPtr NewCtx() {
    return CtxPtr(static_cast<DRAV_SCHED_PLUGIN_CTX *>(calloc(1, sizeof(DRAV_SCHED_PLUGIN_CTX))));
}

// The after-run of a context: RESULT, the plug-ins, the exit.
void Finish(DRAV_SCHED_PLUGIN_CTX *pCtx, int result) {
    pCtx->RESULT = result;
    if (DRAVSchedPluginRun(QLIBPLUGIN_ACTION_POST, pCtx) != 0)
        QLIBC_LOG(LOG_ERR, "Fail to execute task plugin (POST)");
    DRAVSchedPluginExit(pCtx);
}

}  // namespace

namespace drav::sched {

void RunPostPlugins(const char *szEvent, DRAV_SCHED_TASK *pOrgTask, DRAV_SCHED_TASK *pNewTask,
                    int result) {
    CtxPtr ctx = NewCtx();
    if (ctx == nullptr) return;
    // A failed init needs no check here: it leaves bInit at 0, so the run in Finish returns -1 and
    // is logged.
    DRAVSchedPluginInit(ctx.get(), szEvent, pOrgTask, pNewTask);
    Finish(ctx.get(), result);
}

}  // namespace drav::sched

int DRAVSchedTaskEdit(DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    drav::SchedTaskPtr stored(static_cast<DRAV_SCHED_TASK *>(calloc(1, sizeof(DRAV_SCHED_TASK))));
    if (stored == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    if (DRAVSchedTaskGetById(pTask->id, stored.get()) != 0) {
        QLIBC_LOG(LOG_ERR, "get task failed. id:[%ld] " QLIBC_ERR_STATE_FMT, pTask->id,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    CtxPtr ctx = NewCtx();
    int result = -1;
    // A plug-in run that cannot be set up stores nothing.
    if (ctx == nullptr || DRAVSchedPluginInit(ctx.get(), "task_edit", stored.get(), pTask) == 0) {
        // A failing run before the edit is logged and does not stop it.
        if (ctx != nullptr && DRAVSchedPluginRun(QLIBPLUGIN_ACTION_PRE, ctx.get()) != 0)
            QLIBC_LOG(LOG_ERR, "Fail to execute task plugin (PRE)");
        result = drav::sched::Dispatch(pTask, "edit", &DRAV_SCHED_BACKEND::fnSet).result;
    }
    if (ctx != nullptr) Finish(ctx.get(), result);
    return result;
}
