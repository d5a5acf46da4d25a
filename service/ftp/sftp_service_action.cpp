#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav_service.h"
#include "service/ftp/ftp_internal.h"

namespace {

// On a port of its own the SFTP server runs as processes "sftpd: ..." that
// serve the internal SFTP subsystem; each of them reads its settings on SIGHUP.
int HupSftpServers() {
    qlibc::Glob g;
    if (int rc = g.Run("/proc/[0-9]*/cmdline"); rc != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to glob. err=%d", rc);
        return -1;
    }
    for (size_t i = 0; i < g.Count(); ++i) {
        const char *szPath = g.Path(i);
        qlibc::FilePtr fp(fopen(szPath, "re"));
        if (!fp) {
            QLIBC_LOG(LOG_ERR, "Failed to fopen [%s]. err=%m", szPath);
            continue;
        }
        char text[1025];
        size_t n = fread(text, 1, sizeof(text) - 1, fp.get());
        // The arguments are NUL-separated; read as one line of words.
        for (size_t k = 0; k < n; ++k)
            if (text[k] == '\0') text[k] = ' ';
        text[n] = '\0';
        if (!std::string_view(text).starts_with("sftpd:") ||
            strstr(text, "internal-sftp") == nullptr)
            continue;
        long pid = strtol(szPath + strlen("/proc/"), nullptr, 10);
        if (pid > 1 && pid <= INT_MAX) (void)kill(static_cast<pid_t>(pid), SIGHUP);
    }
    return 0;
}

int Reload() {
    DRAV_SFTP_CONFIG conf;
    if (DRAVSFTPConfigGet(1, &conf) != 0) return -1;
    int rc = 0;
    if (conf.port == 22) {
        // The SSH daemon serves SFTP on its own port.
        if (qlibc::proc::RunApart({"/usr/drav/bin/dravsshdutils", "--hup", "sftpd"}) < 0) {
            QLIBC_LOG(LOG_ERR, "Failed hup SFTP. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
            rc = -1;
        }
    } else {
        rc = HupSftpServers();
    }
    DRAVSFTPConfigFree(&conf);
    return rc;
}

}  // namespace

int DRAVSFTPServiceAction(int action) {
    static constexpr const char *kWords[] = {nullptr, "start", "stop", "restart"};
    if (action == 0) return Reload();
    if (action < 1 || action > 3) {
        QLIBC_LOG(LOG_ERR, "Unknown action: %d", action);
        return -1;
    }
    if (qlibc::proc::RunApart({drav::ftp::kSftpScript, kWords[action]}) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed restart SFTP. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
