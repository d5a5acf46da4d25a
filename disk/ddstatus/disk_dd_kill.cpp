#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/cxx/small_file.h"
#include "disk/ddstatus/dd_status_internal.h"
#include "drav_disk.h"

namespace {

// The pid of root's progress file is signalled only when the process is a dd:
// the run may have ended and its pid gone to another process.
bool IsOurDd(const drav::disk::DDRun &run) {
    const int pid = run.pid;
    if (pid <= 1) return false;
    std::string comm = "/proc/" + std::to_string(pid) + "/comm";
    std::string name;
    return qlibc::FirstLine(comm.c_str(), &name, 31) == qlibc::FirstLineIs::kRead && name == "dd";
}

}  // namespace

int DRAVDiskDDKill(const char *szDisk) {
    if (szDisk == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    drav::disk::DDRun run;
    if (!drav::disk::DiskDDStatusFileFind(szDisk, &run)) return 0;
    const int pid = run.pid;
    if (!IsOurDd(run)) {
        errno = EPERM;
        QLIBC_LOG(LOG_ERR, "failed to kill %d, errno=%m", pid);
        return -1;
    }
    if (kill(pid, SIGKILL) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to kill %d, errno=%m", pid);
        return -1;
    }
    return 0;
}
