/*
 * Signals the process a pid file names: 0 when sent, 1 when the file is missing or not regular,
 * otherwise -1.
 */
#include <signal.h>

#include "core/cxx/child.h"

namespace qlibc::proc {

int SignalPidFile(const char *szPath, int sig, PidFileFault *pFault) {
    PidFileFault fault = PidFileFault::kNone;
    pid_t pid = ReadPidFile(szPath, &fault);
    if (pFault != nullptr) *pFault = fault;
    if (fault == PidFileFault::kMissing || fault == PidFileFault::kNotRegular) return 1;
    // Passing 0 to kill would signal the caller's own process group.
    if (pid == 0) return -1;
    return kill(pid, sig) == 0 ? 0 : -1;
}

int HupPidFile(const char *szPath) {
    return SignalPidFile(szPath, SIGHUP);
}

}  // namespace qlibc::proc
