// Waiting for what another process does (a file appearing, a line logged, a
// count reaching its value): checked again and again until it holds, with a
// deadline long enough for a loaded machine, never a fixed sleep.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/cxx/owners.h"

namespace testsupport {

// Far beyond what any wait takes on an idle machine: only a fault reaches it.
inline constexpr std::chrono::milliseconds kPatience{60000};

// Whether done() held before the deadline; it is asked once more at the end.
bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds deadline = kPatience);

// The changes of the entries of one directory as events (inotify), so that a
// waiter sleeps until there is something to read. The directory is watched,
// not a file: the file may not be there yet, or be removed between runs.
class DirEvents {
  public:
    // Watches dir (which must exist) for entries made, written or moved in
    // (with removals, also removed or moved out), and with pid > 0 for that
    // process's end (seen, not collected: the caller still waits for it).
    explicit DirEvents(const std::string &dir, pid_t pid = 0, bool removals = false);

    // Waits until an entry may have changed: true then, false when the process
    // has ended, stopFd became readable or the deadline passed.
    bool Next(std::chrono::milliseconds deadline, int stopFd = -1);

  private:
    qlibc::Fd inotify_;
    qlibc::Fd pidfd_;
};

// The seconds since t0, for a test that bounds how long a wait took.
inline double SecondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace testsupport
