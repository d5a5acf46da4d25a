// Waiting for what another process does (a file appearing, a line logged, a
// count reaching its value): checked again and again until it holds, with a
// deadline long enough for a loaded machine, never a fixed sleep.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Far beyond what any wait takes on an idle machine: only a fault reaches it.
inline constexpr std::chrono::milliseconds kPatience{60000};

// Whether done() held before the deadline; it is asked once more at the end.
bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds deadline = kPatience);

// The seconds since t0, for a test that bounds how long a wait took.
inline double SecondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace testsupport
