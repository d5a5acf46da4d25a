/*
 * Tests whether a TCP connection to a host and port can be made. The resolver's addresses are
 * tried in turn, and only when none connects are those from nmblookup tried; the first success
 * ends the search. The timeout applies to each attempt, so a host with several addresses can take
 * a multiple of it.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "service/net/net_internal.h"

namespace drav::net {

bool TryConnect(const struct sockaddr *pAddr, socklen_t len, int timeout) {
    qlibc::Fd sock(socket(pAddr->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!sock.Ok()) return false;
    if (connect(sock.Get(), pAddr, len) == 0) return true;
    // A non-blocking connect reports EINPROGRESS while the handshake goes on; any other error ends
    // the attempt.
    if (errno != EINPROGRESS) return false;
    // poll in place of select: a descriptor above FD_SETSIZE is no fault here.
    struct pollfd p = {sock.Get(), POLLIN | POLLOUT, 0};
    // Zero or less looks once without waiting; a negative time handed to poll would wait without
    // end.
    int ms = timeout > 0 ? timeout * 1000 : 0;
    int ready;
    while ((ready = poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    if (ready <= 0) return false;
    int err = 0;
    socklen_t errLen = sizeof(err);
    // poll also wakes for a refused connection, so being ready proves nothing; SO_ERROR holds the
    // outcome of the connect.
    if (getsockopt(sock.Get(), SOL_SOCKET, SO_ERROR, &err, &errLen) != 0 || err != 0) return false;
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the caller's
    // process.
    const char zero = '\0';
    (void)send(sock.Get(), &zero, 1, MSG_NOSIGNAL);
    return true;
}

std::vector<std::string> NmbAddresses(const char *szHost) {
    std::vector<std::string> found;
    if (szHost[0] == '\0' || szHost[0] == '-') return found;
    std::string out;
    int status = 0;
    if (!qlibc::proc::CaptureOutput({kNmblookup, szHost}, &out, &status)) return found;
    const std::string needle = std::string(szHost) + "<";
    for (std::string_view line : qlibc::Lines(out)) {
        if (line.find(needle) == std::string_view::npos) continue;
        char word[20];
        std::string text(line);
        struct in_addr a;
        if (sscanf(text.c_str(), "%19s", word) == 1 && inet_pton(AF_INET, word, &a) == 1)
            found.emplace_back(word);
    }
    return found;
}

}  // namespace drav::net

int DRAVNetIsConnected(const char *szHost, int port, int timeout) {
    if (szHost == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameter, szHost is NULL");
        return 0;
    }
    char szPort[16];
    snprintf(szPort, sizeof(szPort), "%d", port);
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *pList = nullptr;
    if (getaddrinfo(szHost, szPort, &hints, &pList) == 0) {
        qlibc::Owner<struct addrinfo, freeaddrinfo> list(pList);
        for (const struct addrinfo *p = list.get(); p != nullptr; p = p->ai_next)
            if (drav::net::TryConnect(p->ai_addr, p->ai_addrlen, timeout)) return 1;
    }
    for (const std::string &addr : drav::net::NmbAddresses(szHost)) {
        struct sockaddr_in sin;
        memset(&sin, 0, sizeof(sin));
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET, addr.c_str(), &sin.sin_addr) != 1) continue;
        if (drav::net::TryConnect(reinterpret_cast<const struct sockaddr *>(&sin), sizeof(sin),
                                  timeout))
            return 1;
    }
    return 0;
}
