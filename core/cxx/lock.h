// The named locks' helpers for the library's C++ code and for programs that fork.
#pragma once

#pragma GCC visibility push(default)

namespace qlibc {

// For a forked child that runs on without exec: closes every lock file of the table
// without unlocking, so that the child neither holds nor can release the parent's
// locks (a flock lock belongs to the open file that parent and child share).
void CloseNamedLockFiles();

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

}  // namespace qlibc

#pragma GCC visibility pop
