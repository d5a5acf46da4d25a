#include <cstdlib>

#include "drav_scheduler.h"

void DRAVSchedTaskListFree(DRAV_SCHED_TASK **pTaskList) {
    if (pTaskList == nullptr) return;
    // Each head leaves the list before it is freed, so the head is NULL at the end.
    while (DRAV_SCHED_TASK *head = *pTaskList) {
        *pTaskList = head->next;
        free(head);
    }
}
