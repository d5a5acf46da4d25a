#include "plugin_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/proc/proc_internal.h"

namespace qlibc::plugin {
namespace {

long MsSince(const struct timespec &start) {
    struct timespec now;
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

// Collects the child by the deadline, or kills its whole session (a script's
// own children too, which may hold the pipe) and then collects it. true when
// it ended in time.
bool EndChild(pid_t pid, const struct timespec &start, long limitMs) {
    int status = 0;
    for (;;) {
        pid_t r = proc::WaitFor(pid, &status, WNOHANG);
        if (r == pid || r < 0) return true;
        if (MsSince(start) >= limitMs) break;
        (void)usleep(5000);
    }
    (void)kill(-pid, SIGKILL);
    (void)kill(pid, SIGKILL);
    (void)proc::WaitFor(pid, &status);
    return false;
}

}  // namespace

bool IsTrusted(const char *szPath) {
    struct stat st;
    if (stat(szPath, &st) != 0 || !S_ISREG(st.st_mode)) return QLIBC_FAIL_AS(QLIBC_E_NOENT, false);
    // It runs as root with the event's data: anyone who could change it could
    // run anything as root.
    if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        QLIBC_LOG(LOG_ERR, "%s is not owned by root or is writable by others, not run", szPath);
        return QLIBC_FAIL_AS(QLIBC_E_ACCESS, false);
    }
    return true;
}

bool VersionAnswer(const char *szPath, char *szLine, size_t cbLine) {
    int out[2] = {-1, -1};
    if (!proc::MakePipe(out, 0)) return QLIBC_FAIL_AS(QLIBC_E_OPEN, false);
    proc::SigchldGuard guard;
    char *argv[] = {const_cast<char *>(szPath), const_cast<char *>("--sdk-mod-ver"), nullptr};
    proc::ChildPlan plan;
    plan.detach = true;  // a session of its own, killed whole at the limit
    plan.outFd = out[1];
    proc::Child child;
    struct timespec start;
    (void)clock_gettime(CLOCK_MONOTONIC, &start);
    bool spawned = child.Spawn(szPath, argv, plan);
    (void)close(out[1]);
    if (!spawned) {
        (void)close(out[0]);
        return QLIBC_FAIL_AS(QLIBC_E_OPEN, false);
    }
    const long limitMs = kTimeoutSec * 1000L;
    size_t n = 0;
    bool started = child.StartError() == 0;
    // Read until the first line is whole, the output ends or the time is up.
    while (started && n + 1 < cbLine) {
        long left = limitMs - MsSince(start);
        if (left <= 0) break;
        struct pollfd pfd = {out[0], POLLIN, 0};
        int r = poll(&pfd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        ssize_t got = read(out[0], szLine + n, cbLine - 1 - n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bool eol = memchr(szLine + n, '\n', static_cast<size_t>(got)) != nullptr;
        n += static_cast<size_t>(got);
        if (eol) break;
    }
    (void)close(out[0]);
    szLine[n] = '\0';
    if (char *nl = strchr(szLine, '\n')) *nl = '\0';
    bool inTime = EndChild(child.Pid(), start, limitMs);
    if (!started) return QLIBC_FAIL_AS(QLIBC_E_OPEN, false);
    if (!inTime) return QLIBC_FAIL_AS(QLIBC_E_TIMEOUT, false);
    if (szLine[0] == '\0') return QLIBC_FAIL_AS(QLIBC_E_READ, false);
    return true;
}

}  // namespace qlibc::plugin
