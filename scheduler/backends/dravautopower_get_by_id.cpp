#include <cstdio>

#include "scheduler/backends/dravautopower_internal.h"

namespace drav::dravautopower {

int GetById(long id, DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    pTask->backend = kBackendId;
    DRAV_POWER_SCHED decoded;
    int kind = 0;
    if (!Decode(id, &decoded, &kind)) return 0;
    DRAV_POWER_SCHED entries[DRAV_POWER_SCHED_MAX];
    int n = DRAVAutoPowerConfGet(kind, DRAV_POWER_SCHED_MAX, entries);
    if (n < 0) {
        QLIBC_LOG(LOG_ERR, "Get auto poweron conf failed. " DRAV_SCHED_ERR_FMT,
                  DRAV_SCHED_ERR_ARGS);
        return -1;
    }
    int index = -1;
    for (int i = 0; i < n && index < 0; ++i)
        if (IdOf(&entries[i], kind) == id) index = i;
    if (index < 0) return 0;
    if (GetDefault(pTask) != 0) {
        QLIBC_LOG(LOG_ERR, "Get default failed. " DRAV_SCHED_ERR_FMT, DRAV_SCHED_ERR_ARGS);
        return -1;
    }
    snprintf(pTask->szName, sizeof(pTask->szName), "Power%s %d",
             kind == DRAV_POWER_KIND_ON ? "on" : "off", index);
    pTask->id = id;
    if (EntryToTask(decoded, kind, pTask) != 0) {
        QLIBC_LOG(LOG_ERR, "Get task from Power schedule failed. id:[%ld]", id);
        return -1;
    }
    return 1;
}

}  // namespace drav::dravautopower
