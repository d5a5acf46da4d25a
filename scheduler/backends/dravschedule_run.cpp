/*
 * Runs a task's command as a shell line and turns its wait status into a status code and a short
 * comment. Run clears the comment first, because RunLine writes one only for a signal or a
 * non-zero exit.
 */
#include <sys/wait.h>

#include <cstdio>

#include "core/cxx/child.h"
#include "scheduler/backends/dravschedule_internal.h"

namespace drav::sched {

bool RunArgsOk(const DRAV_SCHED_TASK *pTask, const int *pStatusCode, const char *szComment,
               size_t cbComment) {
    // The size must be at least 1, since Run stores the terminating zero without looking at it.
    return QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask") &&
           QLIBC_CHECK_ARG(pStatusCode != nullptr, "((void *)0) != pStatusCode") &&
           QLIBC_CHECK_ARG(szComment != nullptr, "((void *)0) != szComment") &&
           QLIBC_CHECK_ARG(cbComment > 0, "0 < cbComment");
}

void RunLine(const char *szLine, int *pStatusCode, char *szComment, size_t cbComment) {
    // The command is a shell line: running it is the task.
    const int status = qlibc::proc::RunShellLine(szLine, "sh");
    const int code = qlibc::proc::ExitStatus(status);
    // Tested first, as -1 is no wait status that WIFSIGNALED could take apart.
    if (status == -1) {
        *pStatusCode = 4;
    } else if (WIFSIGNALED(status)) {
        *pStatusCode = 6;
        // Ended by signal 9, the shell gives code 6 and the comment "9".
        snprintf(szComment, cbComment, "%d", WTERMSIG(status));
    } else if (code == 0) {
        *pStatusCode = 3;
    } else {
        *pStatusCode = 7;
        // An exit with 2 gives code 7 and "2"; the raw status stands in when there is no exit
        // code.
        snprintf(szComment, cbComment, "%d", code >= 0 ? code : status);
    }
}

}  // namespace drav::sched

namespace drav::dravschedule {

int Run(DRAV_SCHED_TASK *pTask, int *pStatusCode, char *szComment, size_t cbComment) {
    if (!drav::sched::RunArgsOk(pTask, pStatusCode, szComment, cbComment)) return -1;
    szComment[0] = '\0';
    drav::sched::RunLine(pTask->szCmd, pStatusCode, szComment, cbComment);
    // A command that failed still gives 0; its outcome is in pStatusCode.
    return 0;
}

}  // namespace drav::dravschedule
