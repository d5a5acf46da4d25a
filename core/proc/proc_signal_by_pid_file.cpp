#include "core/cxx/child.h"
#include "core/cxx/log.h"

int QLIBCProcSignalByPidFile(const char *szPath, int sig) {
    if (!QLIBC_CHECK_ARG(nullptr != szPath, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(0 <= sig, "0 <= sig"))
        return -1;
    qlibc::proc::PidFileFault fault = qlibc::proc::PidFileFault::kNone;
    if (qlibc::proc::SignalPidFile(szPath, sig, &fault) == 0) return 0;
    // A pid file that names no process is an open fault, whatever its kind.
    if (fault != qlibc::proc::PidFileFault::kNone) return QLIBC_FAIL(QLIBC_E_OPEN);
    return QLIBC_FAIL(QLIBC_E_SYSCALL);
}
