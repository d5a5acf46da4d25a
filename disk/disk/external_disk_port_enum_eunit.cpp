/*
 * Gathers the disk names that SCSI hosts list in their drav_pm_info files into one string, each
 * name followed by a blank. It returns 0 only if at least one name was written and none was
 * refused for space; a full buffer still holds the whole names that fitted.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disk/disk/disk_internal.h"
#include "disk/eunit/eunit_internal.h"

namespace {

bool NodeOpens(const char *szName) {
    std::string node = std::string("/dev/") + szName;
    // The temporary Fd closes the node again as soon as the test is done.
    return qlibc::Fd(open(node.c_str(), O_RDWR | O_CLOEXEC)).Ok();
}

}  // namespace

int DRAVExternalDiskPortEnumEunit(int fCheckOpen, char *szBuf, int cbBuf) {
    if (szBuf == nullptr || cbBuf <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    szBuf[0] = '\0';
    std::vector<std::string> hosts;
    if (!drav::eunit::ScsiHosts(&hosts)) return -1;
    size_t used = 0;
    bool any = false, full = false;
    for (const std::string &host : hosts) {
        // The break on a full buffer leaves just the item loop, so this stops the remaining hosts.
        if (full) break;
        std::string info = std::string(drav::eunit::kHostDir) + host + "/drav_pm_info";
        char list[256];
        if (QLIBCFileGetKeyValue(info.c_str(), "drav_device_list", list, sizeof(list), 0) <= 0)
            continue;
        // Items "/dev/<letters>" separated by ','; anything else ends the host's list.
        for (const char *p = list;;) {
            char name[16];
            int consumed = 0;
            // For "/dev/sdga,/dev/sdgb" this reads "sdga" and sets consumed to 9, which puts p on
            // the comma.
            if (sscanf(p, "/dev/%15[a-zA-Z]%n", name, &consumed) != 1 || consumed == 0) break;
            p += consumed;
            if (!fCheckOpen || NodeOpens(name)) {
                // The name, its blank and the terminating NUL must fit.
                size_t len = strlen(name);
                // With "sdga " stored, used is 5, so "sdgb" needs a buffer of 11 bytes.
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
    if (full) return -1;
    return any ? 0 : -1;
}
