/*
 * Sorts a task list by a named key, passing the key's index on; an empty list succeeds before the
 * key is looked up.
 */
#include "scheduler/scheduler_internal.h"

int DRAVSchedTaskListSort(DRAV_SCHED_TASK **pTaskList, const char *szKey, int order) {
    if (!QLIBC_CHECK_ARG(pTaskList != nullptr, "((void *)0) != pTaskList") ||
        !QLIBC_CHECK_ARG(szKey != nullptr, "NULL != szKey"))
        return -1;
    if (*pTaskList == nullptr) return 0;
    int index = drav::sched::ParmIndex(szKey);
    if (index < 0) return -1;
    return DRAVSchedTaskListSortByKey(pTaskList, index, order);
}
