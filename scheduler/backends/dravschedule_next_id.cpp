#include <algorithm>
#include <cstdlib>

#include "core/cxx/owners.h"
#include "drav/scheduler_owners.h"
#include "scheduler/backends/dravschedule_internal.h"

namespace drav::dravschedule {

int NextId(long *pID) {
    drav::SchedTaskListPtr list;
    DRAV_SCHED_TASK *head = nullptr;
    int count = List(&head, nullptr);
    list.reset(head);
    if (count < 0) return -1;
    if (count == 0) {
        *pID = 1;
        return 0;
    }
    qlibc::MallocPtr<long> ids(
        static_cast<long *>(calloc(static_cast<size_t>(count), sizeof(long))));
    if (ids == nullptr) {
        QLIBC_ERR(QLIBC_E_NOMEM);
        QLIBC_LOG(LOG_ERR, "Alloc id slot failed. num:[%d] " QLIBC_ERR_STATE_FMT, count,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    long *a = ids.get();
    int n = 0;
    for (DRAV_SCHED_TASK *p = head; p != nullptr && n < count; p = p->next) a[n++] = p->id;
    std::sort(a, a + n);
    // The lowest positive id not stored. It grows by one per stored id at most, so it
    // stays within count + 1 whatever ids the file holds (one near LONG_MAX included).
    long next = 1;
    for (int i = 0; i < n && a[i] <= next; ++i)
        if (a[i] == next) ++next;
    *pID = next;
    return 0;
}

}  // namespace drav::dravschedule
