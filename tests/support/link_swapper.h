// A second process that exchanges a directory and a link again and again, for
// tests of code that checks a path and then works below it while anyone who
// can write beside the path swaps a link in: whatever the check saw, what
// follows must never reach where the link leads.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

class LinkSwapper {
  public:
    // Two entries of one file system (a directory and a link), exchanged with
    // renameat2(RENAME_EXCHANGE) from now on until Stop; returns once the
    // first exchange was made (Running() false when none could be).
    LinkSwapper(const std::string &dir, const std::string &link);
    ~LinkSwapper() { (void)Stop(); }
    LinkSwapper(const LinkSwapper &) = delete;
    LinkSwapper &operator=(const LinkSwapper &) = delete;
    bool Running() const { return pid_ > 0; }
    // Ends the exchanges with both entries back in their places and waits for
    // the child: the number of exchanges made, -1 when it never ran.
    long Stop();

  private:
    pid_t pid_ = -1;
    int stop_ = -1, report_ = -1;
};

// Rounds of such a race, bounded by their number and by a time limit well
// under a minute: each round prepares, then runs work while a LinkSwapper
// exchanges dir and link, then checks (under a trace naming the round) what
// work gave. The rounds stop at the first one whose check failed. The number
// of rounds run.
struct SwapRace {
    std::string dir, link;
    std::function<void()> prepare;
    std::function<int()> work;
    std::function<void(int result)> check;
    int rounds = 100;
    std::chrono::seconds limit{15};
};
int RunSwapRace(const SwapRace &race);

}  // namespace testsupport
