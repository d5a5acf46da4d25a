#include "support/link_swapper.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

namespace {

void WriteCount(int fd, long n) {
    (void)!write(fd, &n, sizeof(n));
}

// Exchanges until the stop pipe closes, after an even number so that each
// entry is back at its own name (or once an entry is gone, which the work may
// remove): the number made, or -1 when not even the first exchange could be
// made (an entry missing, a file system that cannot exchange).
long Exchange(const std::string &a, const std::string &b, int stop, int report) {
    long n = 0;
    for (;;) {
        bool gone = false;
        if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
            if (++n == 1) WriteCount(report, n);
        } else if (n == 0 || errno == EINVAL || errno == ENOSYS) {
            return -1;
        } else {
            gone = true;
        }
        struct pollfd p = {stop, POLLIN, 0};
        if ((n % 2 == 0 || gone) && poll(&p, 1, 0) > 0) return n;
    }
}

}  // namespace

LinkSwapper::LinkSwapper(const std::string &dir, const std::string &link) {
    int stop[2], report[2];
    if (pipe2(stop, O_CLOEXEC) != 0) return;
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(stop[0]);
        close(stop[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(stop[1]);
        close(report[0]);
        const long n = Exchange(dir, link, stop[0], report[1]);
        WriteCount(report[1], n);
        _exit(n < 0 ? 1 : 0);
    }
    close(stop[0]);
    close(report[1]);
    stop_ = stop[1];
    report_ = report[0];
    long first = 0;
    if (pid_ < 0 || read(report_, &first, sizeof(first)) != sizeof(first) || first != 1)
        (void)Stop();
}

long LinkSwapper::Stop() {
    if (stop_ >= 0) close(stop_);
    stop_ = -1;
    long n = -1;
    if (report_ >= 0) {
        long got = 0;
        while (read(report_, &got, sizeof(got)) == sizeof(got)) n = got;
        close(report_);
    }
    report_ = -1;
    if (pid_ > 0)
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    pid_ = -1;
    return n;
}

int RunSwapRace(const SwapRace &race) {
    const auto end = std::chrono::steady_clock::now() + race.limit;
    int round = 0;
    while (round < race.rounds && std::chrono::steady_clock::now() < end) {
        SCOPED_TRACE("round " + std::to_string(round));
        ++round;
        race.prepare();
        if (::testing::Test::HasFatalFailure()) break;
        int result;
        {
            LinkSwapper swapper(race.dir, race.link);
            if (!swapper.Running()) {
                ADD_FAILURE() << "no exchange of " << race.dir << " and " << race.link;
                break;
            }
            result = race.work();
        }
        race.check(result);
        if (::testing::Test::HasFailure()) break;
    }
    return round;
}

}  // namespace testsupport
