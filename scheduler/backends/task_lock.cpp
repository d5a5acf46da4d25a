#include "core/cxx/lock.h"
#include "scheduler/scheduler_internal.h"

namespace drav::sched {
namespace {

// A change is short, but the appliance's programs change tasks in bursts; a writer
// waits one out rather than drop a user's schedule.
constexpr int kLockSeconds = 30;

}  // namespace

TaskLock::TaskLock(Mode mode, std::source_location where)
    : lock_(qlibc::LibraryLockBit{qlibc::kSchedLock},
            mode == kChange ? qlibc::LockMode::kExclusive : qlibc::LockMode::kShared,
            kLockSeconds) {
    if (lock_.Held()) return;
    qlibc::ErrAt(QLIBC_E_LOCK, where);
    qlibc::LogAt(where, LOG_ERR, "Lock scheduled tasks failed. " QLIBC_ERR_STATE_FMT,
                 QLIBC_ERR_STATE_ARGS);
}

}  // namespace drav::sched
