// Runs a piece of the test in a forked child, for what the test process itself
// must not do (drop its privileges, die holding a semaphore).
#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

namespace testsupport {

// The child's exit status (body's result, 0..255), or 128 + the signal that
// ended it.
int InChild(const std::function<int()> &body);

// Forks count children that start body(i) together, once all of them are there, and
// waits for every one; their exit statuses in the order of i, as InChild gives them.
std::vector<int> InChildrenAtOnce(int count, const std::function<int(int)> &body);

// A forked child that takes something (a lock) and holds it until the object is
// destroyed, for a test that needs another process in its way. Its pipes are
// close-on-exec, so programs the test starts meanwhile do not keep it alive.
class HoldingChild {
  public:
    // take runs in the child; Held() tells whether it succeeded.
    explicit HoldingChild(const std::function<bool()> &take);
    ~HoldingChild() { Release(); }
    HoldingChild(const HoldingChild &) = delete;
    HoldingChild &operator=(const HoldingChild &) = delete;
    bool Held() const { return held_; }
    // Lets the child go and waits for it to end.
    void Release();

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

}  // namespace testsupport
