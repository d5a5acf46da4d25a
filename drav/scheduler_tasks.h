// The general task back-end beyond the C API: a task created under an id its
// caller chose and recorded first, so that a caller cut short and run again can
// tell whether the task it meant is stored (the configuration upgrade's SMART step).
#pragma once

#include "drav_scheduler.h"

#pragma GCC visibility push(default)

namespace drav::sched {

// The id a creation in the general back-end would give now (the lowest free one):
// 0, or -1 logged.
int NextTaskId(long *pId);
// Creates the task in the general back-end under the id (positive), as
// DRAVSchedTaskCreate does under the next free one: 0, and pTask->id is the id;
// 1 when a task of that id is stored (nothing changed); -1 logged.
int CreateTaskAs(DRAV_SCHED_TASK *pTask, long id);

}  // namespace drav::sched

#pragma GCC visibility pop
