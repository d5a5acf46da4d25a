/*
 * Returns the pid from a pid file, -1 when the file cannot be opened, and 0 when it opens but
 * holds no usable pid.
 */
#include "core/cxx/child.h"
#include "core/cxx/log.h"

int QLIBCProcPidFileRead(const char *szPath) {
    if (!QLIBC_CHECK_ARG(nullptr != szPath, "((void *)0) != szPath")) return -1;
    qlibc::proc::PidFileFault fault;
    pid_t pid = qlibc::proc::ReadPidFile(szPath, &fault);
    if (fault == qlibc::proc::PidFileFault::kMissing ||
        fault == qlibc::proc::PidFileFault::kUnopened)
        return -1;
    return pid;
}
