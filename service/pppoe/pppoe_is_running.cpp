#include <strings.h>

#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "drav_service.h"
#include "service/pppoe/pppoe_internal.h"

namespace {

// The answer under the system information lock.
int Check(int repair) {
    constexpr const char kInfo[] = "/etc/dravinfo.conf";
    char value[64];
    int n = QLIBCFileGetKeyValue(kInfo, "pppoe_enable", value, sizeof(value), 0);
    if (n < 0) return -1;
    if (n == 0 || value[0] == '\0') return 0;
    int running = QLIBCPs("adsl-connect", nullptr, 0);
    if (strcasecmp(value, "yes") != 0) {
        // Switched off: a connection left over is ended.
        if (running > 0) (void)drav::pppoe::RunScript("/usr/sbin/adsl-stop");
        return 0;
    }
    if (running < 0) return -1;
    if (running > 0) return 1;
    if (repair != 0 && QLIBCFileSetKeyValue(kInfo, "pppoe_enable", "no", "%s=\"%s\"\n") < 0)
        return -1;
    return 0;
}

}  // namespace

int DRAVPPPoEIsRunning(int repair) {
    // The information file is only ever replaced whole: an account reads it without the lock.
    qlibc::NamedLock lock(qlibc::kDravInfoLock,
                          repair != 0 ? qlibc::LockMode::kExclusive : qlibc::LockMode::kShared, 5);
    if (!lock.MayRead()) return -1;
    int rc = Check(repair);
    if (lock.Release() != 0) return -1;
    return rc;
}

int DRAVPPPoERunningCheck(void) {
    return DRAVPPPoEIsRunning(1);
}
