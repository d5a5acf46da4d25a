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
    if (a[0] >= 2) {
        *pID = 1;
        return 0;
    }
    // One more than the first id followed by a gap; else one more than the largest.
    *pID = a[n - 1] + 1;
    for (int i = 0; i + 1 < n; ++i) {
        if (a[i + 1] - a[i] >= 2) {
            *pID = a[i] + 1;
            break;
        }
    }
    return 0;
}

}  // namespace drav::dravschedule
