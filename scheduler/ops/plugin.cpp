/*
 * Passes a task change to the plug-ins of an event as named arguments. A context goes through
 * init, one or more runs and exit, and the caller sets RESULT before a run that should report it.
 * The context keeps pointers to the old and new task, not copies, so both must outlive its last
 * run.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/cxx/fixed.h"

#include "scheduler/ops/ops_internal.h"

namespace {

// The task's values as the plug-ins get them, each cut to 31 characters.
bool SetTaskArgs(QLIBPLUGIN *pPlugin, const char *szPrefix, const DRAV_SCHED_TASK &t) {
    using std::to_string;
    // The week text is measured within its field because it may fill the field without a NUL.
    const std::pair<const char *, std::string> args[] = {
        {"TASK_ID", to_string(t.id)},
        {"BACKEND", to_string(t.backend)},
        {"OWNER", to_string(t.owner)},
        {"NAME", t.szName},
        {"STATE", to_string(t.state)},
        {"TYPE", to_string(t.type)},
        {"APP", t.szApp},
        {"YEAR", to_string(t.startYear)},
        {"MONTH", to_string(t.startMonth)},
        {"DAY", to_string(t.startDay)},
        {"HOUR", to_string(t.runHour)},
        {"MIN", to_string(t.runMin)},
        {"REPEAT_HOUR", to_string(t.repeatHour)},
        {"LAST_WORK_HOUR", to_string(t.lastWorkHour)},
        {"WEEK", std::string(t.szWeek, strnlen(t.szWeek, sizeof(t.szWeek)))},
    };
    for (const auto &[szName, text] : args) {
        char value[32];
        qlibc::CopyCut(value, text);
        // The prefix keeps the two tasks apart: the same value goes out as ORG_NAME for the old
        // task and NEW_NAME for the new one.
        if (QLIBPluginSetArg(pPlugin, (std::string(szPrefix) + szName).c_str(), value) != 0)
            return false;
    }
    return true;
}

}  // namespace

int DRAVSchedPluginInit(DRAV_SCHED_PLUGIN_CTX *pCtx, const char *szEvent, DRAV_SCHED_TASK *pOrgTask,
                        DRAV_SCHED_TASK *pNewTask) {
    // One of the tasks may be null, as the old one is for a creation, but not both.
    if (pCtx == nullptr || szEvent == nullptr || (pOrgTask == nullptr && pNewTask == nullptr)) {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        // The context is not zeroed on this path, so the flag is cleared by itself; a later run
        // then returns -1 at once.
        if (pCtx != nullptr) pCtx->plugin.bInit = 0;
        return -1;
    }
    memset(pCtx, 0, sizeof(*pCtx));
    pCtx->RESULT = 0;
    pCtx->pOrgTask = pOrgTask;
    pCtx->pNewTask = pNewTask;
    if (QLIBPluginInit("task_scheduler", szEvent, &pCtx->plugin) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to do plugin init" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        pCtx->plugin.bInit = 0;
        return -1;
    }
    return 0;
}

int DRAVSchedPluginRun(int action, DRAV_SCHED_PLUGIN_CTX *pCtx) {
    if (pCtx == nullptr || pCtx->plugin.bInit == 0) return -1;
    if (pCtx->pOrgTask == nullptr && pCtx->pNewTask == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // The arguments are set again on each run, so a run after the operation passes its result and
    // the task values as they are by then.
    if (QLIBPluginSetArgInt(&pCtx->plugin, "RESULT", pCtx->RESULT) != 0) return -1;
    if (pCtx->pOrgTask != nullptr && !SetTaskArgs(&pCtx->plugin, "ORG_", *pCtx->pOrgTask))
        return -1;
    if (pCtx->pNewTask != nullptr && !SetTaskArgs(&pCtx->plugin, "NEW_", *pCtx->pNewTask))
        return -1;
    return QLIBPluginAction(action, &pCtx->plugin);
}

int DRAVSchedPluginExit(DRAV_SCHED_PLUGIN_CTX *pCtx) {
    if (pCtx == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (QLIBPluginExit(&pCtx->plugin) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to do plugin exit" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
