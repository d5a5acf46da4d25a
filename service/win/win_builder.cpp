// The list builders' pid files in /tmp, where every account can write: only
// root's own file names a builder, and only a process that root started as
// the builder of that list counts as one.
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "service/win/win_internal.h"

namespace drav::win {
namespace {

// The name a builder runs under: its pid file's name less ".pid"
// ("domain_user"), which fits the kernel's 15 bytes.
std::string BuilderName(const char *szPidFile) {
    std::string name(qlibc::CutLast(szPidFile).name);
    return name.substr(0, name.rfind('.'));
}

}  // namespace

pid_t RunningBuilder(const char *szPidFile) {
    // Nothing here is a failure of the caller's operation.
    const qlibc::SavedErr saved;
    const pid_t pid = qlibc::proc::ReadRootPidFile(szPidFile);
    pid_t builder = 0;
    QLIBPROCINFO *info = nullptr;
    // A builder leads its own group and runs as root under its list's name:
    // a pid that has passed on to another process (the builder killed before
    // it could take its file back) is none.
    if (pid > 1 && getpgid(pid) == pid && QLIBCProcGetByPid(pid, &info) == 0) {
        const qlibc::ProcInfoPtr owned(info);
        if (info->uid == 0 && info->euid == 0 && info->state != 'Z' &&
            BuilderName(szPidFile) == info->name)
            builder = pid;
    }
    saved.Restore();
    return builder;
}

bool BuilderRunning(const char *szPidFile) {
    return RunningBuilder(szPidFile) > 0;
}

void BecomeBuilder(const char *szPidFile) {
    // Its own group first, so that the pid file never names a process that
    // does not lead one yet.
    if (setpgid(0, 0) != 0) QLIBC_LOG(LOG_ERR, "error set PGID:%m");
    (void)prctl(PR_SET_NAME, BuilderName(szPidFile).c_str(), 0, 0, 0);
    (void)QLIBCProcPidFileWrite(szPidFile);
}

}  // namespace drav::win
