#include <signal.h>

#include "core/cxx/child.h"
#include "core/cxx/log.h"

int QLIBCProcSignalByPidFile(const char *szPath, int sig) {
    if (!QLIBC_CHECK_ARG(nullptr != szPath, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(0 <= sig, "0 <= sig"))
        return -1;
    pid_t pid = qlibc::proc::ReadPidFile(szPath);
    if (pid == 0) return QLIBC_FAIL(QLIBC_E_OPEN);
    if (kill(pid, sig) != 0) return QLIBC_FAIL(QLIBC_E_SYSCALL);
    return 0;
}
