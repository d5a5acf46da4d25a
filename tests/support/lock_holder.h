// Another process that holds locks while the test asks for them: named locks,
// or flock(2) on a lock file.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/qlibc.h"
#include "support/fork_child.h"
#include "support/planted.h"

namespace testsupport {

// A child that takes the locks (bits and operation as QLIBCFileLock takes
// them, without waiting) and holds them until the holder is destroyed.
class NamedLockHolder : public HoldingChild {
  public:
    explicit NamedLockHolder(unsigned bitsAndOp)
        : HoldingChild([bitsAndOp] { return QLIBCFileLock(bitsAndOp, 0) == 0; }) {}
};

// A child that takes flock(op) on the file at path and holds it until the
// holder is destroyed or, with holdMs >= 0, for that long (it then ends by
// itself: Wait() collects it). With an account's uid it becomes that account
// first (BecomeAccount).
class FileLockHolder : public RunningChild {
  public:
    FileLockHolder(const std::string &path, int op, int holdMs = -1, uid_t account = 0)
        : RunningChild([path, op, holdMs, account](ChildSteps &steps) {
              if (account != 0 && !BecomeAccount(account)) return 1;
              const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
              if (fd < 0 || flock(fd, op) != 0) return 1;
              steps.Ready();
              if (holdMs >= 0) {
                  usleep(static_cast<useconds_t>(holdMs) * 1000);
                  return 0;
              }
              for (;;) pause();
          }) {
        EXPECT_TRUE(Ready()) << "the other process could not lock " << path;
    }
};

// A child that becomes the account (BecomeAccount) and takes flock(op) on
// each file at paths that it can open, holding what it got until the holder
// is destroyed: an account in root's way as far as it can be.
class AccountLocksHolder : public RunningChild {
  public:
    explicit AccountLocksHolder(const std::vector<std::string> &paths, int op = LOCK_EX)
        : RunningChild([paths, op](ChildSteps &steps) {
              if (!BecomeAccount()) return 1;
              for (const std::string &path : paths) {
                  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);  // open while held
                  if (fd >= 0) (void)flock(fd, op | LOCK_NB);
              }
              steps.Ready();
              for (;;) pause();
          }) {
        EXPECT_TRUE(Ready()) << "the account could not be taken";
    }
};

}  // namespace testsupport
