// Owners of the scheduler family's heap records (include/drav_scheduler.h),
// each freed by the call that its allocator names.
#pragma once

#include "core/cxx/owners.h"
#include "drav_scheduler.h"

namespace drav {

using SchedTaskPtr = qlibc::Owner<DRAV_SCHED_TASK, DRAVSchedTaskFree>;
// A whole task list from its head.
inline void FreeSchedTaskList(DRAV_SCHED_TASK *pHead) {
    DRAVSchedTaskListFree(&pHead);
}
using SchedTaskListPtr = qlibc::Owner<DRAV_SCHED_TASK, FreeSchedTaskList>;

}  // namespace drav
