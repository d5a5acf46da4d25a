/*
 * Formats one log record as a syslog line and sends it over a connected socket, which stays the
 * caller's to close.
 */
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/cxx/io.h"
#include "core/cxx/log.h"
#include "drav_service.h"

// Facility 1 with priority 6 gives the prefix <14>. Text past 1023 bytes is cut.
int DRAVLogSyslogSocketWrite(int sock, const DRAV_SYSLOG_MSG *pMsg) {
    if (pMsg == nullptr || pMsg->szTime == nullptr || pMsg->szKind == nullptr ||
        pMsg->szMsg == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    // The daemon reads fixed blocks: always the whole 1024 bytes.
    char block[1024] = {};
    (void)snprintf(block, sizeof(block), "<%i>%s %s %s", pMsg->facility * 8 + pMsg->priority,
                   pMsg->szTime, pMsg->szKind, pMsg->szMsg);
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
    if (!qlibc::SendAll(sock, block, sizeof(block), MSG_NOSIGNAL)) {
        QLIBC_LOG(LOG_ERR, "Fail to send syslog message to socket: %s", strerror(errno));
        return -1;
    }
    return 0;
}
