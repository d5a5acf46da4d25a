/*
 * Sorts a linked task list by one field: the nodes' addresses go into an array, the array is
 * sorted ascending, and the next pointers are rewritten from it. No task is copied or moved, so
 * pointers to tasks stay valid while the head may change.
 */
#include <cstdlib>

#include "core/cxx/owners.h"
#include "scheduler/scheduler_internal.h"

int DRAVSchedTaskListSortByKey(DRAV_SCHED_TASK **pTaskList, int keyIndex, int order) {
    if (!QLIBC_CHECK_ARG(pTaskList != nullptr && *pTaskList != nullptr, "NULL != *pTaskList") ||
        !QLIBC_CHECK_ARG(keyIndex >= 0 && keyIndex < drav::sched::kParmCount,
                         "0 <= keyIndex && keyIndex < 31"))
        return -1;
    int count = 0;
    for (DRAV_SCHED_TASK *p = *pTaskList; p != nullptr; p = p->next) ++count;
    qlibc::MallocPtr<DRAV_SCHED_TASK *> tasks(static_cast<DRAV_SCHED_TASK **>(
        calloc(static_cast<size_t>(count), sizeof(DRAV_SCHED_TASK *))));
    if (tasks == nullptr) {
        QLIBC_LOG(LOG_ERR, "calloc [%d] failed. %m", count);
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    }
    DRAV_SCHED_TASK **a = tasks.get();
    int n = 0;
    for (DRAV_SCHED_TASK *p = *pTaskList; p != nullptr; p = p->next) a[n++] = p;

    // The key's field lies at the same place in every task.
    const DRAV_SCHED_PARM key = drav::sched::BuildParmTable(a[0])[keyIndex];
    const ptrdiff_t offset = static_cast<char *>(key.pValue) - reinterpret_cast<char *>(a[0]);
    auto field = [&](DRAV_SCHED_TASK *t) { return reinterpret_cast<char *>(t) + offset; };
    // A bubble sort: tasks with equal keys keep their list order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < count; ++i) {
            // Only a strictly greater left neighbour is swapped; swapping equal ones would set
            // swapped on each pass and the loop would not end.
            if (key.fnCompare(field(a[i]), field(a[i + 1])) > 0) {
                std::swap(a[i], a[i + 1]);
                swapped = true;
            }
        }
    }
    // Order 1 links the array forwards, any other value backwards: with three tasks, from runs 2,
    // 1, 0 and to runs 1, 0, -1, where -1 ends the list.
    for (int i = 0; i < count; ++i) {
        int from = order == 1 ? i : count - 1 - i;
        int to = order == 1 ? i + 1 : count - 2 - i;
        a[from]->next = (to >= 0 && to < count) ? a[to] : nullptr;
    }
    *pTaskList = order == 1 ? a[0] : a[count - 1];
    return 0;
}
