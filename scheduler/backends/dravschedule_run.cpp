#include <sys/wait.h>

#include <cstdio>

#include "core/cxx/child.h"
#include "scheduler/backends/dravschedule_internal.h"

namespace drav::dravschedule {

int Run(DRAV_SCHED_TASK *pTask, int *pStatusCode, char *szComment, size_t cbComment) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask") ||
        !QLIBC_CHECK_ARG(pStatusCode != nullptr, "((void *)0) != pStatusCode") ||
        !QLIBC_CHECK_ARG(szComment != nullptr, "((void *)0) != szComment") ||
        !QLIBC_CHECK_ARG(cbComment > 0, "0 < cbComment"))
        return -1;
    szComment[0] = '\0';
    // The command is a shell line: running it is the task.
    int status = qlibc::proc::RunShellLine(pTask->szCmd);
    if (status == -1) {
        *pStatusCode = 4;
    } else if (WIFSIGNALED(status)) {
        *pStatusCode = 6;
        snprintf(szComment, cbComment, "%d", WTERMSIG(status));
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        *pStatusCode = 3;
    } else {
        *pStatusCode = 7;
        snprintf(szComment, cbComment, "%d", WIFEXITED(status) ? WEXITSTATUS(status) : status);
    }
    return 0;
}

}  // namespace drav::dravschedule
