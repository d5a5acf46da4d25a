// Runs a piece of the test in a forked child, for what the test process itself
// must not do (drop its privileges, die holding a semaphore).
#pragma once

#include <functional>

namespace testsupport {

// The child's exit status (body's result, 0..255), or 128 + the signal that
// ended it.
int InChild(const std::function<int()> &body);

}  // namespace testsupport
