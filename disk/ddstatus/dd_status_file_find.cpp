#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/paths.h"
#include "disk/ddstatus/dd_status_internal.h"
#include "disk/disk/disk_internal.h"

namespace drav::disk {

bool DiskDDStatusFileFind(const char *szDisk, DDRun *pRun) {
    // Listed through root's checked /tmp, each file opened only as root's own:
    // an account's link, fifo or file at a run's name leads nowhere.
    const qlibc::Fd tmp(qlibc::dirs::OpenRootDir("/tmp"));
    if (!tmp.Ok()) return false;
    // The disk's name is compared whole: no other disk's file matches.
    const std::string prefix = "dravdd." + std::string(qlibc::CutLast(szDisk).name) + ".";
    std::vector<std::string> names;
    (void)qlibc::dirs::EachEntryIn(tmp.Get(),
                                   [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
                                       if (std::string_view(m.name).starts_with(prefix))
                                           names.emplace_back(m.name);
                                       return false;
                                   });
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = "/tmp/" + name;
        qlibc::Fd file(qlibc::dirs::OpenRootFile(path, O_RDONLY));
        // An account's entry is no run of root's, whatever pid it names (init
        // always lives): passed over, so that it hides no run behind it, and
        // left to its owner.
        if (!file.Ok()) continue;
        const int pid = atoi(strrchr(name.c_str(), '.') + 1);
        if (pid > 0 && QLIBCProcIsPidAlive(pid)) {
            pRun->path = path;
            pRun->pid = pid;
            pRun->file.Reset(file.Release());
            return true;
        }
        // The run is over and nobody else cleans up after it.
        (void)unlinkat(tmp.Get(), name.c_str(), 0);
    }
    return false;
}

}  // namespace drav::disk
