/*
 * Runs a power-off task at once through the check command. Anything else gets status 3 and an
 * empty comment.
 */
#include <cstring>

#include "scheduler/backends/dravautopower_internal.h"

namespace drav::dravautopower {

int Run(DRAV_SCHED_TASK *pTask, int *pStatusCode, char *szComment, size_t cbComment) {
    if (!drav::sched::RunArgsOk(pTask, pStatusCode, szComment, cbComment)) return -1;
    szComment[0] = '\0';
    // A power-on time has nothing to run now.
    if (strcmp(pTask->szAppArgs, "poweroff") != 0) {
        *pStatusCode = 3;
        return 0;
    }
    // The outcome is reported through the status and comment; the return value stays 0.
    drav::sched::RunLine(kPowerOffCheck, pStatusCode, szComment, cbComment);
    return 0;
}

}  // namespace drav::dravautopower
