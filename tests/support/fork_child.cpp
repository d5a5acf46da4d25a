/*
 * Forks children that run pieces of a test and turns the way they end into plain numbers. A child
 * leaves through _exit with its body's result, so it does not return into the test's own code.
 * RunningChild adds two pipes: a byte on one says that the child is ready, and closing the other
 * lets it go on. Its pid_ returns to -1 once the child is collected or handed over, after which
 * Wait() and Kill() do nothing but return -1.
 */
#include "support/fork_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace testsupport {

namespace {

int StatusOf(pid_t pid) {
    const int status = CollectChild(pid);
    if (status < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

pid_t StartChild(const std::function<int()> &body, bool ownGroup) {
    pid_t pid = fork();
    if (pid == 0) {
        if (ownGroup) (void)setpgid(0, 0);
        _exit(body());
    }
    if (pid > 0 && ownGroup) (void)setpgid(pid, pid);
    return pid;
}

int CollectChild(pid_t pid) {
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return got == pid ? status : -1;
}

int InChild(const std::function<int()> &body) {
    pid_t pid = StartChild(body);
    if (pid < 0) return -1;
    return StatusOf(pid);
}

std::vector<int> InChildrenAtOnce(int count, const std::function<int(int)> &body) {
    std::vector<int> statuses(static_cast<size_t>(count), -1);
    int start[2];
    if (pipe2(start, O_CLOEXEC) != 0) return statuses;
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            // The child inherits a write end too. While any process holds one, no read can reach
            // end of file, so one child keeping its copy would hold them all.
            close(start[1]);
            char b;
            // The start: every child was forked and the parent closed its end.
            while (read(start[0], &b, 1) < 0 && errno == EINTR) {
            }
            _exit(body(i));
        }
        // A failed fork leaves its -1 here, which keeps index and i in step; that child's status
        // stays -1.
        pids.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    for (int i = 0; i < count; ++i)
        if (pids[static_cast<size_t>(i)] > 0)
            statuses[static_cast<size_t>(i)] = StatusOf(pids[static_cast<size_t>(i)]);
    return statuses;
}

int Exec(std::vector<const char *> argv) {
    argv.push_back(nullptr);
    execv(argv[0], const_cast<char *const *>(argv.data()));
    return 127;
}

void ChildSteps::Ready() {
    if (ready_ < 0) return;
    char b = 'y';
    (void)!write(ready_, &b, 1);
    close(ready_);
    ready_ = -1;
}

void ChildSteps::AwaitGo() {
    char b = 0;
    // Go() closes its end: the read ends.
    while (read(go_, &b, 1) < 0 && errno == EINTR) {
    }
}

RunningChild::RunningChild(const std::function<int(ChildSteps &)> &body, bool ready) {
    int readyPipe[2], goPipe[2];
    if (pipe2(readyPipe, O_CLOEXEC) != 0) return;
    if (pipe2(goPipe, O_CLOEXEC) != 0) {
        close(readyPipe[0]);
        close(readyPipe[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(readyPipe[0]);
        close(goPipe[1]);  // else the child keeps its own go open
        ChildSteps steps;
        steps.ready_ = readyPipe[1];
        steps.go_ = goPipe[0];
        _exit(body(steps));
    }
    // With this copy closed, a child that ends without Ready() leaves no writer, and the read
    // below returns 0 instead of blocking.
    close(readyPipe[1]);
    close(goPipe[0]);
    go_ = goPipe[1];
    if (pid_ > 0 && ready) {
        char b = 0;
        ssize_t n;
        while ((n = read(readyPipe[0], &b, 1)) < 0 && errno == EINTR) {
        }
        ready_ = n == 1;
    }
    close(readyPipe[0]);
}

RunningChild::~RunningChild() {
    if (pid_ > 0) (void)Kill(SIGKILL);
    Go();
}

void RunningChild::Go() {
    if (go_ >= 0) close(go_);
    go_ = -1;
}

int RunningChild::Wait() {
    if (pid_ <= 0) return -1;
    const int status = StatusOf(pid_);
    pid_ = -1;
    return status;
}

bool RunningChild::Ended() const {
    if (pid_ <= 0) return true;
    siginfo_t info{};
    // WNOWAIT leaves the child to be collected by a later Wait(). While it still runs, WNOHANG
    // makes the call return 0 with si_pid at 0, so the comparison gives false.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | WNOHANG) == 0)
        return info.si_pid == pid_;
    return errno == ECHILD;  // collected already, by code the test called
}

int RunningChild::Kill(int sig) {
    if (pid_ <= 0) return -1;
    (void)kill(pid_, sig);
    return Wait();
}

pid_t RunningChild::Detach() {
    Go();
    return std::exchange(pid_, -1);
}

HoldingChild::HoldingChild(const std::function<bool()> &take)
    : child_([&take](ChildSteps &steps) {
          // A failed take skips Ready(), which is how Held() learns of it; the exit status is 0
          // either way.
          if (!take()) return 0;
          steps.Ready();
          steps.AwaitGo();
          return 0;
      }) {}

void HoldingChild::Release() {
    child_.Go();
    (void)child_.Wait();
}

}  // namespace testsupport
