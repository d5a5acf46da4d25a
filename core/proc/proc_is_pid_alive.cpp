#include <signal.h>

#include <cerrno>

#include "core/cxx/log.h"

int QLIBCProcIsPidAlive(int pid) {
    // 0 and negative numbers stand for process groups, not for one process.
    if (!QLIBC_CHECK_ARG(0 < pid, "0 < pid")) return 0;
    // EPERM: the process is there, under another user.
    return (kill(pid, 0) == 0 || errno == EPERM) ? 1 : 0;
}
