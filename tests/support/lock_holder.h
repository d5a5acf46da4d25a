// Another process that holds locks while the test asks for them: named locks,
// or flock(2) on a lock file.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "core/qlibc.h"
#include "support/fork_child.h"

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
// itself: Wait() collects it).
class FileLockHolder : public RunningChild {
  public:
    FileLockHolder(const std::string &path, int op, int holdMs = -1)
        : RunningChild([path, op, holdMs](ChildSteps &steps) {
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

}  // namespace testsupport
