#include <unistd.h>

#include <cerrno>

#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "core/lock/lock_internal.h"
#include "core/platform/machine.h"

int QLIBCProcForkNoWaitChild(void) {
    // The intermediate child only forks again and ends: nothing to prepare.
    qlibc::proc::ChildPlan intermediate;
    intermediate.keepStdio = true;
    pid_t pid = qlibc::proc::Fork(intermediate);
    if (pid < 0) return -1;
    if (pid > 0) {
        // The intermediate child ends at once; only it is collected here,
        // never another child of the caller.
        int status = 0;
        (void)qlibc::proc::WaitFor(pid, &status);
        return 1;
    }
    pid_t grandchild = qlibc::proc::Fork(qlibc::proc::ChildPlan{});
    if (grandchild < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to fork(). errno=[%d/%m]", errno);
        _exit(255);
    }
    if (grandchild > 0) _exit(0);
    // The grandchild, now a child of init, goes on in the caller's code. It
    // runs on without exec: it must neither hold nor release the caller's
    // named locks.
    qlibc::CloseNamedLockFiles();
    (void)qlibc::platform::Machine().wait(-1, 1);
    return 0;
}
