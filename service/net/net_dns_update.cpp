#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/fs.h"
#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "service/net/net_internal.h"

namespace {

using drav::net::kResolvConf;
using drav::net::kResolvStatic;

constexpr const char kPppoeList[] = "/etc/ppp/resolv.conf.pppoe";
constexpr const char kDhcpList[] = "/etc/dhcpc/resolv.conf";
constexpr const char kPrevious[] = "/etc/resolv.conf.update";

bool Regular(const char *szPath) {
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISREG(st.st_mode);
}

// The server list that the mode asks for, or nullptr when there is none. A DHCP
// client's list without a running client is stale and goes.
const char *Source() {
    char szMode[16] = "";
    if (QLIBCFileGetKeyValue("/etc/dravinfo.conf", "dns_mode", szMode, sizeof(szMode), 0) > 0 &&
        strcasecmp(szMode, "static") == 0)
        return Regular(kResolvStatic) ? kResolvStatic : nullptr;
    if (qlibc::Exists(kPppoeList) && DRAVPPPoEIsRunning(0) > 0) return kPppoeList;
    if (qlibc::Exists(kDhcpList)) {
        if (QLIBCProcIsAlive("/sbin/dhcpcd") == 1) return kDhcpList;
        (void)unlink(kDhcpList);
    }
    return nullptr;
}

// Puts the list in place of the resolver file, the old one kept beside it
// (*pMoved) so that a failure can bring it back.
int Replace(const char *szSource, bool *pMoved) {
    if (Regular(kResolvConf)) {
        if (rename(kResolvConf, kPrevious) != 0) return QLIBC_FAIL(QLIBC_E_RENAME);
        *pMoved = true;
    }
    if (!qlibc::dirs::CopyFilePath(szSource, kResolvConf)) {
        QLIBC_LOG(LOG_ERR, "copy %s form %s failed: %m", kResolvConf, szSource);
        return QLIBC_FAIL(drav::service::kErrDnsCopy);
    }
    if (chmod(kResolvConf, 0644) != 0) {
        QLIBC_LOG(LOG_ERR, "chmod %s failed: %m", kResolvConf);
        return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    // The daemons that hold the servers read them again; their answers change nothing here.
    (void)DRAVDDNSDaemonAction(4);
    (void)QLIBNetService(DRAV_NETSVC_RELAY, DRAV_NETSVC_RELOAD, nullptr);
    return 0;
}

int Update() {
    const char *szSource = Source();
    if (szSource == nullptr) return 0;
    if (qlibc::proc::RunApart({"/usr/bin/diff", szSource, kResolvConf}) == 0) return 0;
    qlibc::NamedLock lock(qlibc::kHostLock, qlibc::LockMode::kExclusive, 5);
    if (!lock.Held()) {
        QLIBC_LOG(LOG_ERR, "QLIBCFileLock failed." QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    bool moved = false;
    int rc = Replace(szSource, &moved);
    if (rc == 0)
        (void)unlink(kPrevious);
    else if (moved)
        (void)rename(kPrevious, kResolvConf);
    return rc;
}

}  // namespace

int DRAVNetDNSUpdate(void) {
    int rc = Update();
    // The static list is applied once: it waits only until the next update.
    (void)unlink(kResolvStatic);
    return rc;
}
