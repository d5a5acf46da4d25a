// Helpers shared by the process family: starting a child without a shell and
// collecting exactly that child.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace qlibc::proc {

// For the time of one run, lets the status of the caller's children be kept for
// waitpid even when the caller asked the kernel to discard it (SA_NOCLDWAIT,
// or SIGCHLD ignored); the caller's action is back when the guard ends.
class SigchldGuard {
  public:
    SigchldGuard();
    ~SigchldGuard();
    SigchldGuard(const SigchldGuard &) = delete;
    SigchldGuard &operator=(const SigchldGuard &) = delete;
    const struct sigaction &Saved() const { return saved_; }

  private:
    struct sigaction saved_;
    bool haveSaved_;
};

// Waits for this one child, again after EINTR; waitpid's result.
pid_t WaitFor(pid_t pid, int *pStatus, int options = 0);

// The exit status of a child that exited normally, else -1.
int ExitStatus(int status);

// A pipe with both ends above the standard descriptors, close-on-exec and
// with extraFlags (O_NONBLOCK); false with errno set.
bool MakePipe(int fds[2], int extraFlags);

// Opens "/dev/null" onto descriptors 0 to 2 (in a child).
void NullStdio();

// How a child is prepared before the program replaces it.
struct ChildPlan {
    bool detach = false;          // own session, working directory "/"
    char *const *envp = nullptr;  // nullptr: the caller's environment
    int outFd = -1;               // standard output here instead of the null device
    bool errToOut = false;        // standard error there too
};

// One child running a program. Whether the program could be started comes
// back through a close-on-exec pipe, so a program that cannot be run is told
// apart from one that exits with 255.
class Child {
  public:
    Child() = default;
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Forks and runs szPath with argv in the child (which never returns from
    // here); false with errno set when the report pipe or the fork fails.
    bool Spawn(const char *szPath, char *const argv[], const ChildPlan &plan);
    // Blocks until the program runs or has failed to: 0, or the errno of the
    // failed start. Returns at once after the child has ended.
    int StartError();
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int report_[2] = {-1, -1};
};

// Runs szPath with argv without a shell, its standard input and error on the
// null device, and reads its standard output to the end, so that it never
// blocks on a full pipe; at most about keep bytes are kept. False when the
// pipe fails or the program cannot be started; else true with the wait status.
bool CaptureOutput(const char *szPath, char *const argv[], std::string *pOut, int *pStatus,
                   size_t keep = std::string::npos);

}  // namespace qlibc::proc
