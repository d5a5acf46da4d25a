#include <cstring>

#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "drav_share.h"

namespace {

// A script counts as failed only when it cannot be run.
bool Ran(const char *szScript, const char *szWord) {
    return qlibc::proc::RunApart({szScript, szWord}) >= 0;
}

}  // namespace

int DRAVNetBkpService(int action) {
    if (action != 1 && action != 2) return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *word = action == 1 ? "stop" : "start";
    if (!Ran("/usr/drav/etc/rc.d/S84rsyncd.sh", word) ||
        !Ran("/usr/drav/etc/rc.d/S85dravnetbkpd.sh", word))
        return -1;
    char ssh[16] = "";
    if (QLIBCFileGetKeyValue("/etc.defaults/dravinfo.conf", "supportssh", ssh, sizeof(ssh), 0) <=
            0 ||
        ssh[0] == '\0')
        return QLIBC_FAIL(QLIBC_E_READ);
    if (strcmp(ssh, "yes") != 0) return 0;
    // The SSH daemon serves logins too: a stop of network backup restarts it.
    return Ran("/usr/drav/etc/rc.d/S95sshd.sh", action == 1 ? "restart" : "start") ? 0 : -1;
}
