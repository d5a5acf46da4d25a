// Another process that holds named locks while the test goes on.
#pragma once

#include <sys/types.h>

namespace testsupport {

// A child that takes the named locks (bits and flock operation, no wait) and
// holds them until the holder is destroyed.
class LockHolder {
  public:
    explicit LockHolder(unsigned bitsAndOp);
    ~LockHolder();
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    bool Held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

}  // namespace testsupport
