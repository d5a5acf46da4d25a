#include <glob.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "disk/ddstatus/dd_status_internal.h"
#include "disk/disk/disk_internal.h"

namespace drav::disk {

bool DiskDDStatusFileFind(const char *szDisk, std::string *pPath, int *pPid) {
    // The name is a literal part of the pattern: "*" matches no other disk's file.
    std::string pattern =
        "/tmp/dravdd." + qlibc::names::GlobEscape(qlibc::CutLast(szDisk).name) + ".*";
    qlibc::Glob g;
    if (g.Run(pattern.c_str()) != 0) return false;
    bool found = false;
    for (size_t i = 0; i < g.Count() && !found; ++i) {
        const char *path = g.Path(i);
        int pid = atoi(strrchr(path, '.') + 1);
        if (pid > 0 && QLIBCProcIsPidAlive(pid)) {
            if (pPath != nullptr) *pPath = path;
            if (pPid != nullptr) *pPid = pid;
            found = true;
        } else {
            // The run is over and nobody else cleans up after it.
            (void)unlink(path);
        }
    }
    return found;
}

}  // namespace drav::disk
