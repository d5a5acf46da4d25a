#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <ctime>
#include <vector>

#include "core/cxx/log.h"
#include "core/proc/proc_internal.h"

namespace {

constexpr int kMaxArgs = 30;

// Open only for the time of one call: the SIGCHLD handler writes a byte to the
// write end, which wakes the wait on the read end.
int g_sigchldPipe[2] = {-1, -1};

void OnSigchld(int) {
    int saved = errno;
    char zero = 0;
    if (g_sigchldPipe[1] >= 0) (void)!write(g_sigchldPipe[1], &zero, 1);
    errno = saved;
}

void DrainPipe() {
    char buf[4096];
    while (read(g_sigchldPipe[0], buf, sizeof(buf)) > 0) {
    }
}

void ClosePipe() {
    for (int &fd : g_sigchldPipe) {
        if (fd >= 0) (void)close(fd);
        fd = -1;
    }
}

struct timespec Now() {
    struct timespec t;
    (void)clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// The time from now until the deadline; false when none is left.
bool TimeLeft(const struct timespec &deadline, struct timespec *pLeft) {
    struct timespec now = Now();
    pLeft->tv_sec = deadline.tv_sec - now.tv_sec;
    pLeft->tv_nsec = deadline.tv_nsec - now.tv_nsec;
    if (pLeft->tv_nsec < 0) {
        pLeft->tv_nsec += 1000000000L;
        pLeft->tv_sec -= 1;
    }
    return pLeft->tv_sec > 0 || (pLeft->tv_sec == 0 && pLeft->tv_nsec > 0);
}

// Waits until this child ends or the limit passes. Every SIGCHLD wakes the
// wait, also that of another child of the caller: then only this child is
// looked at, with what is left of the limit. Its exit status, or -1.
int WaitWithin(pid_t pid, unsigned long ulSecTimeout, bool *pTimedOut) {
    constexpr unsigned long kLongest = 0x7fffffffUL;  // some 68 years
    struct timespec deadline = Now();
    deadline.tv_sec += static_cast<time_t>(ulSecTimeout < kLongest ? ulSecTimeout : kLongest);
    // SIGCHLD must get through while waiting, even when the caller blocks it.
    sigset_t waitMask;
    (void)sigprocmask(SIG_SETMASK, nullptr, &waitMask);
    (void)sigdelset(&waitMask, SIGCHLD);
    int status = 0;
    struct timespec left;
    for (;;) {
        pid_t r = qlibc::proc::WaitFor(pid, &status, WNOHANG);
        if (r == pid) return qlibc::proc::ExitStatus(status);
        if (r < 0) return -1;  // collected elsewhere: its end is unknown
        if (!TimeLeft(deadline, &left)) break;
        struct pollfd pfd = {g_sigchldPipe[0], POLLIN, 0};
        (void)ppoll(&pfd, 1, &left, &waitMask);
        DrainPipe();
    }
    *pTimedOut = true;
    (void)kill(pid, SIGTERM);
    (void)usleep(500);
    (void)kill(pid, SIGKILL);
    (void)qlibc::proc::WaitFor(pid, &status);
    return -1;
}

}  // namespace

int QLIBCExecTimedWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...) {
    if (!QLIBC_CHECK_ARG(0 < ulSecTimeout, "0 < ulSecTimeout") ||
        !QLIBC_CHECK_ARG(nullptr != szfProg, "((void *)0) != szfProg") ||
        !QLIBC_CHECK_ARG(0 != *szfProg, "0 != *szfProg"))
        return -1;
    std::vector<char *> argv{const_cast<char *>(szfProg)};
    va_list ap;
    va_start(ap, szfProg);
    for (int i = 0; i < kMaxArgs; ++i) {
        char *arg = va_arg(ap, char *);
        if (arg == nullptr) break;
        argv.push_back(arg);
    }
    va_end(ap);
    argv.push_back(nullptr);

    int result = -1;
    bool timedOut = false;
    if (qlibc::proc::MakePipe(g_sigchldPipe, O_NONBLOCK)) {
        // The guard's end puts the caller's own action back, which also
        // removes the handler before the pipe closes.
        qlibc::proc::SigchldGuard guard;
        struct sigaction wake = {};
        wake.sa_handler = OnSigchld;
        sigemptyset(&wake.sa_mask);
        (void)sigaction(SIGCHLD, &wake, nullptr);
        qlibc::proc::Child child;
        qlibc::proc::ChildPlan plan;
        plan.detach = true;
        if (child.Spawn(szfProg, argv.data(), plan)) {
            result = WaitWithin(child.Pid(), ulSecTimeout, &timedOut);
            if (!timedOut && child.StartError() != 0) result = -1;
        }
    }
    ClosePipe();
    if (timedOut) return QLIBC_FAIL(QLIBC_E_TIMEOUT);
    if (result == -1) QLIBC_ERR(QLIBC_E_CHILD);
    return result;
}
