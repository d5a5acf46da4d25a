#include <unistd.h>

#include "core/cxx/log.h"
#include "core/proc/proc_internal.h"

int QLIBCProcFork(void) {
    pid_t pid = fork();
    if (pid < 0) {
        QLIBC_LOG(LOG_ERR, "fork error, errno=%m");
        return -1;
    }
    if (pid == 0) qlibc::proc::NullStdio();
    return pid;
}
