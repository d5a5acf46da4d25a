#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/fs.h"
#include "core/cxx/owners.h"
#include "core/platform/machine.h"
#include "service/win/win_join.h"

namespace drav::win {
namespace {

constexpr const char kSmbConfBak[] = "/usr/drav/etc/smb.conf.bak";
constexpr const char kPrivate[] = "/usr/drav/etc/private/";

std::string Private(const char *szName) {
    return std::string(kPrivate) + szName;
}

bool Copy(const std::string &from, const std::string &to) {
    if (qlibc::dirs::CopyFilePath(from, to)) return true;
    qlibc::Log(LOG_ERR, "copy [%s] to [%s] failed! errno is [%d]\n", from.c_str(), to.c_str(),
               errno);
    return false;
}

// A ".bak" twin moved back over its file, in the file's folder reached as
// root's way reaches it; without one the file goes too where asked.
void Restore(const std::string &file, bool removeWithoutTwin = true) {
    qlibc::dirs::Place place;
    if (!qlibc::dirs::OpenRootParent(file, &place)) return;
    const std::string bak = place.name + ".bak";
    struct stat st;
    if (fstatat(place.dir.Get(), bak.c_str(), &st, 0) == 0)
        (void)renameat(place.dir.Get(), bak.c_str(), place.dir.Get(), place.name.c_str());
    else if (removeWithoutTwin)
        (void)unlinkat(place.dir.Get(), place.name.c_str(), 0);
}

void StopBuilder(const char *szPidFile) {
    // Only a builder that root started for this list: never the group of a
    // process that an account's file, or a stale one, names.
    const pid_t pid = RunningBuilder(szPidFile);
    if (pid > 0 && kill(-pid, SIGTERM) == 0) {
        // Not a child of this process: its descriptor turns readable once it
        // has ended, within five seconds.
        qlibc::Fd ended(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
        if (ended.Ok()) (void)qlibc::platform::Machine().wait(ended.Get(), 5);
        int status = 0;
        (void)qlibc::proc::WaitFor(pid, &status, WNOHANG);
    }
    (void)qlibc::dirs::RemoveRootFile(szPidFile);
}

}  // namespace

bool SaveJoinFiles() {
    for (const char *szName : {"workgroup.bak", "domain_user.bak", "domain_group.bak"})
        (void)unlink(Private(szName).c_str());
    (void)unlink(kSmbConfBak);
    (void)unlink(kLastJoinInfo);
    bool ok = Copy(kSmbConf, kSmbConfBak);
    for (const char *szName : {"workgroup", "domain_group_member"})
        if (ok && qlibc::Exists(Private(szName).c_str()))
            ok = Copy(Private(szName), Private(szName) + ".bak");
    return ok;
}

void JoinRestore() {
    // smb.conf stays when no copy of it was saved.
    Restore(kSmbConf, false);
    for (const char *szName : {"workgroup", "domain_user", "domain_group"})
        Restore(Private(szName));
}

void StopListBuilders() {
    StopBuilder(kUserPidFile);
    StopBuilder(kGroupPidFile);
}

}  // namespace drav::win
