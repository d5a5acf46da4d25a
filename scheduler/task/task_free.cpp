/*
 * Frees one task record and leaves the tasks linked after it alone.
 */
#include <cstdlib>

#include "core/cxx/log.h"
#include "drav_scheduler.h"

int DRAVSchedTaskFree(DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    free(pTask);
    return 0;
}
