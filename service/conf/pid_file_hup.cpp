/*
 * Sends a signal to the process whose pid a file holds. A missing or non-regular file has its own
 * result, so a caller can treat it as no daemon.
 */
#include "service/conf/pid_file_hup.h"

#include <signal.h>

#include "core/cxx/child.h"

namespace drav::conf {

int HupPidFile(const char *szPath) {
    return SignalPidFile(szPath, SIGHUP);
}

int SignalPidFile(const char *szPath, int sig) {
    using qlibc::proc::PidFileFault;
    PidFileFault fault;
    pid_t pid = qlibc::proc::ReadPidFile(szPath, &fault);
    if (fault == PidFileFault::kMissing || fault == PidFileFault::kNotRegular) return 1;
    // Has to come before kill, where pid 0 would signal the caller's whole process group.
    if (pid == 0) return -1;
    return kill(pid, sig) == 0 ? 0 : -1;
}

}  // namespace drav::conf
