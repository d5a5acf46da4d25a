// A piece of work killed at random moments: run once in a child to its end to
// learn how long it takes, then again and again with SIGKILL at a moment drawn
// from that span (and a quarter more), so that a test can check after each kill
// that nothing was lost.
#pragma once

#include <functional>
#include <random>

namespace testsupport {

// prepare runs before every run, afterWhole after the whole run (which must
// exit 0), afterKill after each of the rounds killed runs, under a trace
// naming the moment.
void KillAtRandomMoments(int rounds, std::mt19937 &rng, const std::function<void()> &prepare,
                         const std::function<int()> &work, const std::function<void()> &afterWhole,
                         const std::function<void()> &afterKill);

}  // namespace testsupport
