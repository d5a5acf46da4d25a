/*
 * Sends one log event to the local syslog socket. It gathers the local time, host name and acting
 * user, builds a record from them, opens a new stream connection for this event and lets
 * DRAVLogSyslogSocketWrite format and send it. A failure at any of the socket steps is logged and
 * returned as -1.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/platform/machine.h"
#include "drav_service.h"
#include "drav_share.h"
#include "service/log/log_internal.h"

int DRAVLogSyslogSend(int kind, int level, const char *szText, const char * /*szUser*/) {
    if (szText == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    time_t now = qlibc::platform::Machine().now();
    struct tm tm;
    char when[64] = "";
    if (localtime_r(&now, &tm) != nullptr)
        (void)strftime(when, sizeof(when), "%Y-%m-%dT%H:%M:%S", &tm);
    // The zeroed last byte is kept out of the call, because a cut host name may come back without
    // a terminator.
    char host[1024] = "";
    if (gethostname(host, sizeof(host) - 1) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to get host name.");
        return -1;
    }
    // The acting user is asked again: the block names who acts now.
    const char *user = DRAVUserCurrentNameGet();
    // User "admin" and text "Started" give "admin:", a tab and "Started"; without a user the text
    // starts at the colon.
    std::string msg = std::string(user != nullptr ? user : "") + ":\t" + szText;
    // The record only points at these local buffers and at msg, so they must live until the write
    // is done.
    DRAV_SYSLOG_MSG rec = {1,    drav::log::LevelPriority(level), when,
                           host, drav::log::KindName(kind),       msg.c_str()};

    qlibc::Fd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.Ok()) {
        QLIBC_LOG(LOG_ERR, "Fail to create socket: %s", strerror(errno));
        return -1;
    }
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, drav::log::kSyslogSocket, sizeof(drav::log::kSyslogSocket));
    if (connect(sock.Get(), reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
        QLIBC_LOG(LOG_ERR, "Error connecting to target server: %s", strerror(errno));
        return -1;
    }
    int rc = 0;
    if (DRAVLogSyslogSocketWrite(sock.Get(), &rec) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to write socket");
        rc = -1;
    }
    (void)shutdown(sock.Get(), SHUT_RDWR);
    return rc;
}
