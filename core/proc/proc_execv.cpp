#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "core/proc/proc_internal.h"

int QLIBCExecv(const char *szPath, char *const argv[], int fWait) {
    if (!QLIBC_CHECK_ARG(nullptr != szPath, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(nullptr != argv, "((void *)0) != argv"))
        return -1;
    qlibc::proc::SigchldGuard guard;
    qlibc::proc::Child child;
    qlibc::proc::ChildPlan plan;
    plan.pathWriter = qlibc::proc::kCallersProgram;
    if (!child.Spawn(szPath, argv, plan)) return -1;
    int status = 0;
    // Even without waiting, the start itself is awaited: a program that cannot
    // be run is a failure, and its child is collected here.
    if (child.StartError() != 0) {
        (void)qlibc::proc::WaitFor(child.Pid(), &status);
        return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    if (!fWait) return 0;
    if (qlibc::proc::WaitFor(child.Pid(), &status) != child.Pid()) return -1;
    return qlibc::proc::ExitStatus(status);
}
