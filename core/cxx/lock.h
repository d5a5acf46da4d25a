// The named locks' helpers for the library's C++ code and for programs that fork.
#pragma once

#include "core/cxx/function_ref.h"

#pragma GCC visibility push(default)

namespace qlibc {

// For a forked child that runs on without exec: closes every lock file of the table
// without unlocking, so that the child neither holds nor can release the parent's
// locks (a flock lock belongs to the open file that parent and child share).
void CloseNamedLockFiles();

// The bits of the C mask's named locks (QLIBCFileLock), each named after its file
// "/tmp/lock/lock_<name>" (the table in core/lock/lock_table.cpp).
inline constexpr unsigned int kPwLock = 0x10;
inline constexpr unsigned int kGrLock = 0x20;
inline constexpr unsigned int kSmbLock = 0x40;  // the Samba configuration and the share cache
inline constexpr unsigned int kRcLock = 0x80;
inline constexpr unsigned int kHostLock = 0x100;  // the host name and resolver files
inline constexpr unsigned int kExportsLock = 0x200;
inline constexpr unsigned int kNwLock = 0x400;
inline constexpr unsigned int kDravInfoLock = 0x800;  // the live information file
inline constexpr unsigned int kAppleLock = 0x1000;
inline constexpr unsigned int kSnmpLock = 0x2000;
inline constexpr unsigned int kWinLock = 0x4000;
inline constexpr unsigned int kTapeBkpLock = 0x8000;
inline constexpr unsigned int kConnectLock = 0x10000;
inline constexpr unsigned int kUsbIdMapLock = 0x20000;
inline constexpr unsigned int kDUserUidLock = 0x40000;
inline constexpr unsigned int kDUserGidLock = 0x80000;
inline constexpr unsigned int kFstabLock = 0x100000;
inline constexpr unsigned int kHotswapLock = 0x200000;
inline constexpr unsigned int kSpaceLock = 0x400000;
inline constexpr unsigned int kTtyS1Lock = 0x800000;
inline constexpr unsigned int kSrvMgrLock = 0x1000000;
inline constexpr unsigned int kDravMountLock = 0x2000000;
inline constexpr unsigned int kLunBkpTaskLock = 0x4000000;
inline constexpr unsigned int kLunBkpEnvLock = 0x8000000;
inline constexpr unsigned int kPkgLock = 0x10000000;
inline constexpr unsigned int kFtpCurrLogLock = 0x20000000;
inline constexpr unsigned int kSshdReferenceLock = 0x40000000;
inline constexpr unsigned int kSftpCurrLogLock = 0x80000000;

// Named locks that only this library takes. The C mask has no bit left, so they
// are a table of their own with bits of their own, taken and released the way
// QLIBCFileLock and QLIBCFileUnlock take the mask's: the bits ORed with 5 (shared)
// or 6 (exclusive), a time-out in seconds; nested within a process; 0, or -1 with
// 0x0400 (not obtained in time) or 0x0500 (a release failed).
// "/tmp/lock/lock_sched": the scheduler's task files, their crontab lines and the
// power schedule.
inline constexpr unsigned int kSchedLock = 0x10;
int TakeLibraryLock(unsigned int bitsAndOp, int timeout);
int ReleaseLibraryLock(unsigned int bits);

// A bit of the library's own table, so that it is never taken as the mask's same bit.
struct LibraryLockBit {
    unsigned int bit;
};

enum class LockMode { kShared, kExclusive };

// One named lock held for a scope: taken without blocking, retried for up to
// `seconds` (-1 without limit), as QLIBCFileLock takes it (0x0400 recorded when it
// is not obtained). The destructor releases a lock still held; Release gives it
// back earlier: 0, or -1 with 0x0500 recorded.
// The lock files are root's alone, so that no account can hold a lock against
// root: a process that may become root again takes them as root, and an
// account that cannot is refused at once. Its shared take holds nothing and
// records nothing; MayRead() tells a reader of files that are only ever
// replaced whole by a rename (a reader sees the old file or the new one) that
// it reads them without the lock.
class NamedLock {
  public:
    NamedLock(unsigned int bit, LockMode mode, int seconds);
    NamedLock(LibraryLockBit bit, LockMode mode, int seconds);
    ~NamedLock() { (void)Release(); }
    NamedLock(const NamedLock &) = delete;
    NamedLock &operator=(const NamedLock &) = delete;
    bool Held() const { return held_; }
    // Held, or a shared take of an account that may not open root's lock file.
    bool MayRead() const { return held_ || readWithout_; }
    int Release();
    // qlibc::watch::Now() as read by the take while it held the lock; 0 when
    // it read none (a take the process held already, or not watched).
    unsigned long Notices() const { return notices_; }

  private:
    void Take(LockMode mode, int seconds);

    unsigned int bit_;
    bool library_;
    unsigned long notices_ = 0;
    bool held_ = false;
    bool readWithout_ = false;
};

// flock(2) on an open descriptor, op LOCK_SH or LOCK_EX. seconds -1: one blocking
// call. Otherwise non-blocking tries, the first at once, then 50 ms apart until the
// seconds have passed; onRefused (when given) runs after each refused try, for the
// caller's log line. 0 held, or -1 with errno of the last try; nothing recorded.
int FlockWithin(int fd, int op, int seconds, const qlibc::FunctionRef<void()> &onRefused = {});

// A flock on a descriptor that the caller keeps open, taken as FlockWithin
// takes it and released when the guard ends (errno kept), before a
// close of the descriptor declared earlier. Unlock releases it sooner, where the
// release comes before a later step; nothing is recorded.
class FlockGuard {
  public:
    // Held(), or not with errno of the last try.
    static FlockGuard Within(int fd, int op, int seconds,
                             const qlibc::FunctionRef<void()> &onRefused = {});
    ~FlockGuard();
    FlockGuard(const FlockGuard &) = delete;
    FlockGuard &operator=(const FlockGuard &) = delete;
    bool Held() const { return fd_ >= 0; }
    // 0 (also when nothing is held), or -1 with errno of flock's LOCK_UN.
    int Unlock();

  private:
    FlockGuard(int fd, bool held) : fd_(held ? fd : -1) {}
    int fd_;
};

}  // namespace qlibc

#pragma GCC visibility pop
