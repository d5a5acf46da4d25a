// The scope guard of one named lock and the time-limited flock of a descriptor
// with its guard.
#include <sys/file.h>

#include <cerrno>

#include "core/lock/lock_internal.h"

namespace qlibc {
namespace {

// flock's operation without blocking, as QLIBCFileLock takes it with the bits.
constexpr unsigned int OpOf(LockMode mode) {
    return mode == LockMode::kShared ? (LOCK_SH | LOCK_NB) : (LOCK_EX | LOCK_NB);
}

}  // namespace

NamedLock::NamedLock(unsigned int bit, LockMode mode, int seconds) : bit_(bit), library_(false) {
    Take(mode, seconds);
}

NamedLock::NamedLock(LibraryLockBit bit, LockMode mode, int seconds)
    : bit_(bit.bit), library_(true) {
    Take(mode, seconds);
}

void NamedLock::Take(LockMode mode, int seconds) {
    const SavedErr before;
    bool denied = false;
    held_ = lock::Take(library_ ? lock::g_libraryTable : lock::g_table, bit_ | OpOf(mode), seconds,
                       &notices_, &denied) == 0;
    readWithout_ = denied && mode == LockMode::kShared;
    // A reader that goes on without the lock has no failure to record.
    if (readWithout_) before.Restore();
}

int NamedLock::Release() {
    if (!held_) return 0;
    held_ = false;
    return library_ ? ReleaseLibraryLock(bit_) : QLIBCFileUnlock(bit_);
}

int FlockWithin(int fd, int op, int seconds, const qlibc::FunctionRef<void()> &onRefused) {
    if (seconds == -1) return flock(fd, op);
    const lock::Attempt last = lock::Retry(seconds, [&] {
        if (flock(fd, op | LOCK_NB) == 0) return lock::Attempt::kHeld;
        const int refusal = errno;
        if (onRefused) onRefused();
        errno = refusal;
        return lock::Attempt::kRetry;
    });
    return last == lock::Attempt::kHeld ? 0 : -1;
}

FlockGuard FlockGuard::Within(int fd, int op, int seconds,
                              const qlibc::FunctionRef<void()> &onRefused) {
    return FlockGuard(fd, FlockWithin(fd, op, seconds, onRefused) == 0);
}

FlockGuard::~FlockGuard() {
    const int saved = errno;
    (void)Unlock();
    errno = saved;
}

int FlockGuard::Unlock() {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    return flock(fd, LOCK_UN);
}

}  // namespace qlibc
