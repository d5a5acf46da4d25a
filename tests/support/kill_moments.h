// Work killed at random moments: a child started again and again and killed
// with SIGKILL after a delay drawn at random, so that a test can check after
// each kill that nothing was lost. The delays come from a range given in
// milliseconds, counted from the child's start or from a mark it reaches, or
// from the span of one whole run of the child (and a quarter more).
#pragma once

#include <sys/types.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

// One kind of round: how many, and where their delays are drawn.
struct KillPlan {
    int rounds = 0;
    // Drawn evenly from [fromMs, toMs]; with fromWholeRun, as whole
    // microseconds from 0 to the span of one whole run of the child (run to
    // its end, exit 0, before the plan's rounds) and a quarter more.
    double fromMs = 0, toMs = 0;
    bool fromWholeRun = false;
    // Counted from the moment KillLoop::awaitAnchor returns for it; "": from the start.
    std::string anchor = {};
};

// A round after its kill, the child collected.
struct KilledRound {
    std::string name = {};  // "round N (kill at T us[ after ANCHOR][ of W us])", for messages
    bool killed = false;    // false: the child had ended before the kill came
};

// What the rounds start, how they kill it and what each checks.
struct KillLoop {
    // Before every start (may be empty).
    std::function<void()> prepare = nullptr;
    // Starts the child (a child of this process): its pid.
    std::function<pid_t()> start = nullptr;
    // Waits until the child pid has reached a plan's anchor (a plan with one needs it).
    std::function<bool(pid_t, const std::string &)> awaitAnchor = nullptr;
    bool group = false;  // SIGKILL to the child's whole process group
    // After a fromWholeRun plan's whole run (may be empty).
    std::function<void()> afterWhole = nullptr;
    // After each kill, under a trace naming the round; false ends the loop.
    std::function<bool(const KilledRound &)> afterKill = nullptr;
};

// Runs every plan's rounds in their order, the delays drawn from rng.
void KillAtRandomMoments(const std::vector<KillPlan> &plans, std::mt19937 &rng,
                         const KillLoop &loop);

// The same for work run in a forked child: prepare runs before every run,
// afterWhole after the whole run (which must exit 0), afterKill after each of
// the rounds killed runs, their moments drawn from the whole run's span.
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
