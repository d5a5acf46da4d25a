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

}  // namespace drav::user
