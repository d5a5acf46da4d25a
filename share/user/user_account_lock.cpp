/*
 * Keeps a user cache open under a shared lock: the constructor locks before it opens, and Finish
 * closes before it releases.
 */
#include "share/user/user_internal.h"

namespace drav::user {

LockedCache::LockedCache() : lock_(qlibc::kPwLock, qlibc::LockMode::kShared, 5) {
    if (!lock_.Held()) {
        QLIBC_ERR(QLIBC_E_LOCK);
        return;
    }
    pDB_ = DRAVUserDBOpen();
    if (pDB_ == nullptr) QLIBC_ERR(QLIBC_E_OPEN);
}

bool LockedCache::Finish() {
    DRAVUserDBClose(pDB_);
    pDB_ = nullptr;
    if (lock_.Release() == 0) return true;
    return QLIBC_FAIL_AS(QLIBC_E_UNLOCK, false);
}

}  // namespace drav::user
