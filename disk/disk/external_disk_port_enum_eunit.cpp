#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "disk/disk/disk_internal.h"

namespace {

constexpr char kHostDir[] = "/sys/class/scsi_host/";

int IsHost(const struct dirent *e) {
    return fnmatch("host*", e->d_name, 0) == 0;
}

bool NodeOpens(const char *szName) {
    std::string node = std::string("/dev/") + szName;
    return qlibc::Fd(open(node.c_str(), O_RDWR | O_CLOEXEC)).Ok();
}

}  // namespace

int DRAVExternalDiskPortEnumEunit(int fCheckOpen, char *szBuf, int cbBuf) {
    if (szBuf == nullptr || cbBuf <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    szBuf[0] = '\0';
    struct dirent **entries = nullptr;
    int n = scandir(kHostDir, &entries, IsHost, alphasort);
    if (n < 0) return -1;
    size_t used = 0;
    bool any = false, full = false;
    for (int i = 0; i < n; free(entries[i]), ++i) {
        if (full) continue;
        std::string info = std::string(kHostDir) + entries[i]->d_name + "/drav_pm_info";
        char list[256];
        if (QLIBCFileGetKeyValue(info.c_str(), "drav_device_list", list, sizeof(list), 0) <= 0)
            continue;
        // Items "/dev/<letters>" separated by ','; anything else ends the host's list.
        for (const char *p = list;;) {
            char name[16];
            int consumed = 0;
            if (sscanf(p, "/dev/%15[a-zA-Z]%n", name, &consumed) != 1 || consumed == 0) break;
            p += consumed;
            if (!fCheckOpen || NodeOpens(name)) {
                // The name, its blank and the terminating NUL must fit.
                size_t len = strlen(name);
                if (static_cast<size_t>(cbBuf) < used + len + 2) {
                    QLIBC_ERR(drav::disk::kErrListFull);
                    full = true;
                    break;
                }
                snprintf(szBuf + used, static_cast<size_t>(cbBuf) - used, "%s ", name);
                used += len + 1;
                any = true;
            }
            if (*p != ',') break;
            ++p;
        }
    }
    free(entries);
    if (full) return -1;
    return any ? 0 : -1;
}
