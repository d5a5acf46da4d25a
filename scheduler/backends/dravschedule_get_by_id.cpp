/*
 * Looks up one stored task, using its id in decimal as the section name in the working copy. The
 * result is 1 when found, 0 when there is none and -1 on failure.
 */
#include <cstdio>

#include "core/cxx/owners.h"
#include "scheduler/backends/dravschedule_internal.h"

namespace drav::dravschedule {

int GetById(long id, DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    // Set before the first return that can mean "not found", so a result of 0 comes with this
    // state.
    pTask->state = DRAV_SCHED_STATE_NOT_EXISTED;
    pTask->backend = kBackendId;
    // WorkingCopy needs the lock held, and it stays held until the section is read.
    drav::sched::TaskLock lock(drav::sched::TaskLock::kRead);
    if (!lock.Held()) return -1;
    Copy copy = WorkingCopy();
    if (copy != Copy::kReady) return copy == Copy::kNone ? 0 : -1;
    char section[32];
    snprintf(section, sizeof(section), "%ld", id);
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(4096));
    if (hash == nullptr) return -1;
    int rc = QLIBCFileGetSection(kWorkingCopy, section, qlibc::InOut(hash));
    if (rc < 0) {
        QLIBC_LOG(LOG_ERR, "Get section [%s] from [%s] failed. " QLIBC_ERR_STATE_FMT, section,
                  kWorkingCopy, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (rc == 0) return 0;
    if (DRAVSchedTaskFromHash(pTask, hash.get()) != 0) {
        QLIBC_LOG(LOG_ERR, "Init task from hash failed. " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // The trigger time is worked out from the fields just filled, so this comes after the hash is
    // read.
    if (DRAVSchedTaskTriggerDateGet(pTask) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to obtain next trigger time. id:[%ld]. " QLIBC_ERR_STATE_FMT,
                  pTask->id, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 1;
}

}  // namespace drav::dravschedule
