// A piece of work killed at random moments: run once in a child to its end to
// learn how long it takes, then again and again with SIGKILL at a moment drawn
// from that span (and a quarter more), so that a test can check after each kill
// that nothing was lost.
#pragma once

#include <functional>
#include <random>
#include <string>

namespace testsupport {

// prepare runs before every run, afterWhole after the whole run (which must
// exit 0), afterKill after each of the rounds killed runs, under a trace
// naming the moment.
void KillAtRandomMoments(int rounds, std::mt19937 &rng, const std::function<void()> &prepare,
                         const std::function<int()> &work, const std::function<void()> &afterWhole,
                         const std::function<void()> &afterKill);

// A child moving a planted tree of random files from src to dst is killed at
// random moments: the tree is whole at its old or its new path each time (and
// at dst alone after the whole run), and the file keep, written beside them,
// untouched.
void KillMoveAtRandom(const std::string &src, const std::string &dst, const std::string &keep,
                      const std::function<int()> &move);

}  // namespace testsupport
