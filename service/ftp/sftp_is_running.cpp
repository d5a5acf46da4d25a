#include "core/cxx/log.h"
#include "drav_service.h"

int DRAVSFTPIsRunning(void) {
    DRAV_SFTP_CONFIG conf;
    if (DRAVSFTPConfigGet(1, &conf) != 0) {
        QLIBC_LOG_OP_SP(LOG_ERR, "ftputil_sftp_service", " Failed to get SFTP original config.");
        return 0;
    }
    // On port 22 the SSH daemon serves SFTP; elsewhere a server of its own.
    int rc = conf.enabled == 1 && QLIBCProcIsAlive(conf.port == 22 ? "sshd" : "sftpd") == 1 ? 1 : 0;
    DRAVSFTPConfigFree(&conf);
    return rc;
}
