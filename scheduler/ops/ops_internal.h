// The task operations' registry and dispatch.
#pragma once

#include "scheduler/scheduler_internal.h"

namespace drav::sched {

int BackendCount();
DRAV_SCHED_BACKEND &BackendAt(int index);

// What a dispatch by the task's back-end gives: the operation's result, and
// whether a back-end was found.
struct Dispatched {
    int result;
    bool found;
};
// Calls the operation of the first back-end of the task's id that has it; a
// negative result is logged with the operation's name; no back-end: 0x2000.
Dispatched Dispatch(DRAV_SCHED_TASK *pTask, const char *szOp,
                    int (*DRAV_SCHED_BACKEND::*op)(DRAV_SCHED_TASK *));

// Runs the plug-ins of an event once, after the fact, with the result given.
void RunPostPlugins(const char *szEvent, DRAV_SCHED_TASK *pOrgTask, DRAV_SCHED_TASK *pNewTask,
                    int result);

}  // namespace drav::sched
