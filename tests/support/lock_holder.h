// Another process that holds named locks while the test asks for them.
#pragma once

#include <sys/types.h>

namespace testsupport {

// A child that takes the locks (bits and operation as QLIBCFileLock takes
// them, without waiting) and holds them until the holder is destroyed.
class NamedLockHolder {
  public:
    explicit NamedLockHolder(unsigned bitsAndOp);
    ~NamedLockHolder();
    NamedLockHolder(const NamedLockHolder &) = delete;
    NamedLockHolder &operator=(const NamedLockHolder &) = delete;

    bool Held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

}  // namespace testsupport
