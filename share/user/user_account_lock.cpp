#include "share/user/user_internal.h"

namespace drav::user {

AccountLock::AccountLock() : held_(QLIBCFileLock(0x15, 5) == 0) {
    if (!held_) QLIBC_ERR(QLIBC_E_LOCK);
}

AccountLock::~AccountLock() {
    (void)Release();
}

bool AccountLock::Release() {
    if (!held_) return true;
    held_ = false;
    if (QLIBCFileUnlock(0x10) == 0) return true;
    return QLIBC_FAIL_AS(QLIBC_E_UNLOCK, false);
}

LockedCache::LockedCache() {
    if (!lock_.Ok()) return;
    pDB_ = DRAVUserDBOpen();
    if (pDB_ == nullptr) QLIBC_ERR(QLIBC_E_OPEN);
}

bool LockedCache::Finish() {
    DRAVUserDBClose(pDB_);
    pDB_ = nullptr;
    return lock_.Release();
}

}  // namespace drav::user
