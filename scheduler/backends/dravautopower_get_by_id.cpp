/*
 * Rebuilds one task from its id: Find decodes the id and locates the entry, GetDefault lays down
 * the base, and EntryToTask fills in the rest.
 */
#include <cstdio>

#include "scheduler/backends/dravautopower_internal.h"

namespace drav::dravautopower {

int GetById(long id, DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    pTask->backend = kBackendId;
    drav::sched::TaskLock lock(drav::sched::TaskLock::kRead);
    if (!lock.Held()) return -1;
    Lookup found;
    int rc = Find(id, &found);
    // An id that is not ours and one whose entry is gone both give 0.
    if (rc <= 0 || found.index < 0) return rc < 0 ? -1 : 0;
    const int kind = found.kind;
    const int index = found.index;
    if (GetDefault(pTask) != 0) {
        QLIBC_LOG(LOG_ERR, "Get default failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    snprintf(pTask->szName, sizeof(pTask->szName), "Power%s %d",
             kind == DRAV_POWER_KIND_ON ? "on" : "off", index);
    // Set after GetDefault, whose own id is -1.
    pTask->id = id;
    if (EntryToTask(found.decoded, kind, pTask) != 0) {
        QLIBC_LOG(LOG_ERR, "Get task from Power schedule failed. id:[%ld]", id);
        return -1;
    }
    return 1;
}

}  // namespace drav::dravautopower
