#include "core/cxx/log.h"
#include "drav_service.h"
#include "core/cxx/child.h"

namespace {

constexpr const char kScript[] = "/usr/drav/etc/rc.d/S09DDNS.sh";

}  // namespace

int DRAVDDNSDaemonAction(int action) {
    int rc = 0;
    switch (action) {
        case 2:
        case 3:
            rc = qlibc::proc::RunApart({kScript, "restart"});
            break;
        case 1:
        case 4:
            if (QLIBCProcIsRunning("/usr/drav/sbin/ddnsd") != 1) return 0;
            if (action == 1) {
                rc = qlibc::proc::RunApart({kScript, "stop"});
                break;
            }
            // The pids are read and signalled here, never through a shell line; a
            // pid file without a pid above 1 signals nothing and counts as failed.
            if (int hb = qlibc::proc::HupPidFile("/var/run/heartbeatd.pid"); hb != 0)
                QLIBC_LOG(LOG_ERR, "failed to [%s], ret=%d", "HUP /var/run/heartbeatd.pid", hb);
            rc = qlibc::proc::HupPidFile("/var/run/ddnsd.pid");
            break;
        default:
            return 1;
    }
    if (rc != 0) {
        QLIBC_LOG_OP(LOG_ERR, "service_ddns_daemon_action",
                     " : Failed to do action %d on DDNS daemon, return value=%d", action, rc);
        return -1;
    }
    return 1;
}
