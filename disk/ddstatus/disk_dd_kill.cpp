#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/cxx/small_file.h"
#include "disk/ddstatus/dd_status_internal.h"
#include "drav_disk.h"

namespace {

// The pid of a progress file is signalled only when the file is root's own
// regular file and the process is a dd: anyone may write "/tmp".
bool IsOurDd(const std::string &path, int pid) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || pid <= 1)
        return false;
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
    std::string path;
    int pid = 0;
    if (!drav::disk::DiskDDStatusFileFind(szDisk, &path, &pid)) return 0;
    if (!IsOurDd(path, pid)) {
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
