#include "core/cxx/child.h"
#include "core/cxx/log.h"

int QLIBCProcFork(void) {
    // The child goes on in the caller's code with the null device on its
    // standard descriptors.
    pid_t pid = qlibc::proc::Fork(qlibc::proc::ChildPlan{});
    if (pid < 0) {
        QLIBC_LOG(LOG_ERR, "fork error, errno=%m");
        return -1;
    }
    return pid;
}
