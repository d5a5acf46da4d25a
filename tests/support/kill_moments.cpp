#include "support/kill_moments.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

namespace {

pid_t StartWork(const std::function<int()> &work) {
    pid_t pid = fork();
    if (pid == 0) _exit(work() == 0 ? 0 : 1);
    return pid;
}

}  // namespace

void KillAtRandomMoments(int rounds, std::mt19937 &rng, const std::function<void()> &prepare,
                         const std::function<int()> &work, const std::function<void()> &afterWhole,
                         const std::function<void()> &afterKill) {
    prepare();
    auto start = std::chrono::steady_clock::now();
    pid_t pid = StartWork(work);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
    afterWhole();

    std::uniform_int_distribution<long long> moment(0, whole + whole / 4);
    for (int kill = 0; kill < rounds; ++kill) {
        prepare();
        long long at = moment(rng);
        SCOPED_TRACE("killed after " + std::to_string(at) + " of " + std::to_string(whole) + " us");
        pid = StartWork(work);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        (void)::kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        afterKill();
    }
}

}  // namespace testsupport
