#include "support/fork_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

int InChild(const std::function<int()> &body) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) _exit(body());
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
