// The file services' rows: AFP, Samba, FTP, SFTP and NFS.
#include <strings.h>

#include "core/cxx/info.h"
#include "core/cxx/log.h"
#include "drav_service.h"
#include "core/cxx/child.h"
#include "service/netsvc/netsvc_internal.h"

namespace drav::netsvc {

namespace {

bool Exit0(int rc) {
    return rc == 0;
}

bool DomainJoined() {
    return qlibc::info::LiveIsYes("domainjoined");
}

}  // namespace

// Start reports the row's bit whatever the script returns, while stop, restart and reload need
// success. A restart ignores the outcome of its stop.
unsigned AfpRow(const Row &row, int action) {
    switch (action) {
        case kStop:
            return Exit0(RunScript(row.script, "stop")) ? row.result : 0;
        case kStart:
            (void)RunScript(row.script, "start");
            return row.result;
        case kRestart:
            (void)RunScript(row.script, "stop");
            return Exit0(RunScript(row.script, "start")) ? row.result : 0;
        case kReload:
            // afpd is signalled through its pid file and papd by name. The bit needs both, so a 0
            // can also mean that afpd was told and papd was not.
            if (DRAVAFPNetworkQuery() <= 0 || DRAVAFPIsRunning() != 1 ||
                qlibc::proc::HupPidFile("/var/run/afpd.pid") != 0)
                return 0;
            return Exit0(qlibc::proc::RunApart({"/usr/bin/killall", "-HUP", "papd"})) ? row.result
                                                                                      : 0;
        default:
            return 0;
    }
}

unsigned SambaRow(const Row &row, int action) {
    unsigned result = 0;
    // A restart passes through this line and the next, stop before start. The bits are OR-ed, so
    // one earned by the stop stays whatever the start gives.
    if (action == kStop || action == kRestart) result |= Hit(row, RunScript(row.script, "stop"));
    if (action == kStart || action == kRestart) result |= Hit(row, RunScript(row.script, "start"));
    if (action == kReload && DRAVWinSambaIsEnabled()) {
        // One daemon signalled is enough for the row's bit; winbindd is tried only when a domain
        // is joined.
        for (const char *szPid : {"/var/run/nmbd.pid", "/var/run/smbd.pid"})
            if (qlibc::proc::HupPidFile(szPid) == 0) result |= row.result;
        if (DomainJoined() && qlibc::proc::HupPidFile("/var/run/winbindd.pid") == 0)
            result |= row.result;
    }
    // The web file manager's domain shares are asked again once Samba runs anew.
    if (action == kStart || action == kRestart || action == kReload) (void)DRAVWinNavixCacheClear();
    return result;
}

// Anything but a reload goes to the common ScriptRow; a reload reports nothing unless FTP is
// enabled.
unsigned FtpRow(const Row &row, int action) {
    if (action != kReload) return ScriptRow(row, action);
    if (DRAVFTPIsEnabled() != 1) return 0;
    return Exit0(qlibc::proc::RunApart({"/usr/bin/killall", "-HUP", "ftpd"})) ? row.result : 0;
}

unsigned SftpRow(const Row &row, int action) {
    // The SFTP actions count differently: 0 reload, 1 start, 2 stop, 3 restart.
    static constexpr int kSftp[] = {0, 2, 1, 3, 0};
    // Keeps the index inside kSftp, where kStop (1) becomes 2, kStart (2) becomes 1, kRestart (3)
    // stays 3 and kReload (4) becomes 0.
    if (action < kStop || action > kReload) return 0;
    return DRAVSFTPServiceAction(kSftp[action]) == 0 ? row.result : 0;
}

unsigned NfsRow(const Row &row, int action) {
    if (action != kReload) return ScriptRow(row, action);
    // Without the kernel's NFS threads there is nothing to tell.
    if (QLIBCProcIsAlive("[nfsd]") != 1) return row.result;
    // Any result that is not negative earns the bit, a looser test than the Exit0 used for the FTP
    // reload.
    return qlibc::proc::RunApart({"/usr/sbin/exportfs", "-ar"}) >= 0 ? row.result : 0;
}

}  // namespace drav::netsvc
