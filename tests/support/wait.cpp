#include "support/wait.h"

#include <algorithm>
#include <thread>

namespace testsupport {

bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    // Short steps first, so that a quick event costs no more than it takes.
    std::chrono::microseconds step{200};
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(step);
        step = std::min<std::chrono::microseconds>(step * 2, std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace testsupport
