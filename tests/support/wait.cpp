#include "support/wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace testsupport {

bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    // Short steps first, so that a quick event costs no more than it takes.
    std::chrono::microseconds step{200};
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(step);
        step = std::min<std::chrono::microseconds>(step * 2, std::chrono::milliseconds(20));
    }
    return true;
}

DirEvents::DirEvents(const std::string &dir, pid_t pid, bool removals) {
    inotify_.Reset(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (inotify_.Ok())
        (void)inotify_add_watch(
            inotify_.Get(), dir.c_str(),
            IN_CREATE | IN_MODIFY | IN_MOVED_TO | (removals ? IN_DELETE | IN_MOVED_FROM : 0));
    if (pid > 0) pidfd_.Reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
}

bool DirEvents::Next(std::chrono::milliseconds deadline, int stopFd) {
    pollfd fds[3] = {{inotify_.Get(), POLLIN, 0}, {pidfd_.Get(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    int n = poll(fds, 3, static_cast<int>(deadline.count()));
    if (n <= 0 || (fds[1].revents & POLLIN) || (fds[2].revents & POLLIN)) return false;
    // Every queued event is taken at once: one look at the files answers them all.
    alignas(inotify_event) char buf[4096];
    while (read(inotify_.Get(), buf, sizeof(buf)) > 0) {
    }
    return true;
}

}  // namespace testsupport
