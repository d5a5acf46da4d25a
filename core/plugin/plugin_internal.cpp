#include "core/plugin/plugin_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/child.h"
#include "core/cxx/owners.h"

namespace qlibc::plugin {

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
    qlibc::Fd readEnd(out[0]);
    qlibc::Fd writeEnd(out[1]);
    proc::SigchldGuard guard;
    char *argv[] = {const_cast<char *>(szPath), const_cast<char *>("--sdk-mod-ver"), nullptr};
    proc::ChildPlan plan;
    plan.detach = true;  // a session of its own, killed whole at the limit
    plan.outFd = writeEnd.Get();
    proc::Child child;
    proc::Deadline deadline(kTimeoutSec * 1000LL);
    bool spawned = child.Spawn(szPath, argv, plan);
    writeEnd.Reset();  // the output ends when the child's copy closes
    if (!spawned) return QLIBC_FAIL_AS(QLIBC_E_OPEN, false);
    size_t n = 0;
    bool started = child.StartError() == 0;
    // Read until the first line is whole, the output ends or the time is up.
    while (started && n + 1 < cbLine) {
        long long left = deadline.MsLeft();
        if (left <= 0) break;
        struct pollfd pfd = {readEnd.Get(), POLLIN, 0};
        int r = poll(&pfd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        ssize_t got = read(readEnd.Get(), szLine + n, cbLine - 1 - n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bool eol = memchr(szLine + n, '\n', static_cast<size_t>(got)) != nullptr;
        n += static_cast<size_t>(got);
        if (eol) break;
    }
    // Closed before the wait: a program that writes on past its first line ends.
    readEnd.Reset();
    szLine[n] = '\0';
    if (char *nl = strchr(szLine, '\n')) *nl = '\0';
    // Collected by the deadline, else its whole session is ended.
    int status = 0;
    bool timedOut = false;
    (void)child.WaitUntil(deadline, &status, &timedOut);
    if (!started) return QLIBC_FAIL_AS(QLIBC_E_OPEN, false);
    if (timedOut) return QLIBC_FAIL_AS(QLIBC_E_TIMEOUT, false);
    if (szLine[0] == '\0') return QLIBC_FAIL_AS(QLIBC_E_READ, false);
    return true;
}

}  // namespace qlibc::plugin
