/*
 * Switches the FTP service on and off and reports its state. The "runftpd" key holds the wanted
 * state, and the service script and the process list deal with the actual one. Both queries read
 * that key under a shared lock on the information file.
 */
#include <strings.h>

#include "core/cxx/child.h"
#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "drav_service.h"
#include "service/ftp/ftp_internal.h"

namespace drav::ftp {

int InfoKeyIsYes(const char *szKey) {
    char value[256] = "";
    int n = QLIBCFileGetKeyValue(kInfo, szKey, value, sizeof(value), 0);
    if (n < 0) return -1;
    return n > 0 && strcasecmp(value, "yes") == 0 ? 1 : 0;
}

}  // namespace drav::ftp

int DRAVFTPIsEnabled(void) {
    // The information file is only ever replaced whole: an account reads it without the lock.
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kShared, 10);
    // Failure to get the lock or read the key is reported as disabled; DRAVFTPIsRunning returns -1
    // instead.
    if (!lock.MayRead()) return 0;
    return drav::ftp::InfoKeyIsYes("runftpd") == 1 ? 1 : 0;
}

int DRAVFileServiceReload(void) {
    return QLIBNetService(
        DRAV_NETSVC_AFP | DRAV_NETSVC_SAMBA | DRAV_NETSVC_FTP | DRAV_NETSVC_NFS | DRAV_NETSVC_SFTP,
        DRAV_NETSVC_RELOAD, nullptr);
}

int DRAVFTPServiceAction(int enable) {
    if (enable != 0 && enable != 1) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Stored before the script runs, so the new setting stays even when the script cannot be
    // started and -1 is returned.
    if (QLIBCINFOSetKeyValue("runftpd", enable == 1 ? "yes" : "no") != 0) return -1;
    // How the script ends is its own matter.
    return qlibc::proc::RunApart({drav::ftp::kFtpScript, enable == 1 ? "start" : "stop"}) < 0 ? -1
                                                                                              : 0;
}

int DRAVFTPIsRunning(void) {
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kShared, 5);
    if (!lock.MayRead()) return -1;
    int rc = drav::ftp::InfoKeyIsYes("runftpd");
    // Processes are looked for only when the key is "yes"; with the key off the answer is 0 even
    // if an ftpd process exists.
    if (rc == 1) {
        int n = QLIBCPs("ftpd", nullptr, 0);
        rc = n < 0 ? -1 : (n > 0 ? 1 : 0);
    } else if (rc != -1) {
        rc = 0;
    }
    // Released by hand so that a failed release can turn the result into -1.
    if (lock.Release() != 0) return -1;
    return rc;
}

int DRAVFTPRunningGet(void) {
    return DRAVFTPIsRunning();
}
