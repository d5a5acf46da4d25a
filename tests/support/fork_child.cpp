#include "support/fork_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

namespace {

int StatusOf(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int InChild(const std::function<int()> &body) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) _exit(body());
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
            close(start[1]);
            char b;
            // The start: every child was forked and the parent closed its end.
            while (read(start[0], &b, 1) < 0 && errno == EINTR) {
            }
            _exit(body(i));
        }
        pids.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    for (int i = 0; i < count; ++i)
        if (pids[static_cast<size_t>(i)] > 0)
            statuses[static_cast<size_t>(i)] = StatusOf(pids[static_cast<size_t>(i)]);
    return statuses;
}

HoldingChild::HoldingChild(const std::function<bool()> &take) {
    int ready[2], release[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(release[1]);  // else the child keeps its own release open
        char b = take() ? 'y' : 'n';
        (void)!write(ready[1], &b, 1);
        (void)!read(release[0], &b, 1);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char b = 0;
    held_ = pid_ > 0 && read(ready[0], &b, 1) == 1 && b == 'y';
    close(ready[0]);
}

void HoldingChild::Release() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (pid_ > 0)
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    pid_ = -1;
}

}  // namespace testsupport
