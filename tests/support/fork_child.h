// Runs a piece of the test in a forked child, for what the test process itself
// must not do (drop its privileges, die holding a semaphore).
#pragma once

#include <sys/types.h>

#include <csignal>
#include <functional>
#include <vector>

namespace testsupport {

// The child's exit status (body's result, 0..255), or 128 + the signal that
// ended it; -1 when it could not be started or collected.
int InChild(const std::function<int()> &body);

// Forks count children that start body(i) together, once all of them are there, and
// waits for every one; their exit statuses in the order of i, as InChild gives them.
std::vector<int> InChildrenAtOnce(int count, const std::function<int(int)> &body);

// Forks a child that runs body and returns at once: its pid (-1 when it
// could not be started), for a caller that signals and collects it itself.
// With ownGroup the child leads a process group of its own, set on both sides
// of the fork so that no kill of the group can come before it.
pid_t StartChild(const std::function<int()> &body, bool ownGroup = false);

// Waits for the child pid's end and collects it: its wait status as waitpid
// gives it (for WIFSIGNALED and the like), -1 when it could not be collected.
int CollectChild(pid_t pid);

// For a child's body: replaces the child with the program argv[0] (a path; no
// shell); 127 when it cannot be run.
int Exec(std::vector<const char *> argv);

// What a RunningChild's body is given: Ready() (once) tells the test it has
// reached the point the test waits for; AwaitGo() holds until the test calls
// Go().
class ChildSteps {
  public:
    void Ready();
    void AwaitGo();

  private:
    friend class RunningChild;
    int ready_ = -1;
    int go_ = -1;
};

// A forked child that runs body while the test goes on, for a test that
// signals, kills, watches or talks to it. With ready = true the constructor
// returns once body called Ready() (or ended without it: Ready() is false);
// without, body must not call it.
// A child still there when the object goes is killed and collected. Its pipes
// are close-on-exec, as HoldingChild's.
class RunningChild {
  public:
    explicit RunningChild(const std::function<int(ChildSteps &)> &body, bool ready = true);
    explicit RunningChild(const std::function<int()> &body)
        : RunningChild([body](ChildSteps &) { return body(); }, false) {}
    ~RunningChild();
    RunningChild(const RunningChild &) = delete;
    RunningChild &operator=(const RunningChild &) = delete;

    pid_t Pid() const { return pid_; }
    bool Ready() const { return ready_; }
    // Lets a body waiting in AwaitGo() go on (and one that comes to it later).
    void Go();
    // Waits for the child's end and collects it: its status as InChild gives
    // it (-1 when no child was started or someone else collected it).
    int Wait();
    // Whether the child has ended, without collecting it (for WaitUntil);
    // true too once someone else collected it.
    bool Ended() const;
    // Sends sig, then waits as Wait() does.
    int Kill(int sig = SIGKILL);
    // Hands the child over to a caller that kills and collects it itself (a
    // kill loop's child started once it is ready): its pid, -1 without one.
    pid_t Detach();

  private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool ready_ = false;
};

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
    bool Held() const { return child_.Ready(); }
    // Lets the child go and waits for it to end.
    void Release();

  private:
    RunningChild child_;
};

}  // namespace testsupport
