#include "service/win/win_neighbours.h"

#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/child.h"
#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "service/win/win_internal.h"

namespace drav::win {
namespace {

constexpr unsigned kSambaMask = 4;
constexpr int kStop = 1;
constexpr int kStart = 2;

using IfNames = qlibc::Owner<struct if_nameindex, if_freenameindex>;
using AddrInfo = qlibc::Owner<struct addrinfo, freeaddrinfo>;

bool Skipped(int sock, const char *szName) {
    if (strstr(szName, "gbr") != nullptr || strstr(szName, "gwlan") != nullptr) return true;
    struct ifreq req = {};
    qlibc::CopyCut(req.ifr_name, szName);
    if (ioctl(sock, SIOCGIFFLAGS, &req) != 0) return true;
    int flags = req.ifr_flags;
    if ((flags & IFF_UP) == 0 || (flags & (IFF_LOOPBACK | IFF_POINTOPOINT | IFF_SLAVE)) != 0)
        return true;
    std::string brport = std::string("/sys/class/net/") + szName + "/brport";
    return access(brport.c_str(), R_OK) == 0;
}

// One non-blocking connect, waited for at most ms.
bool Connects(const struct addrinfo &ai, int ms) {
    qlibc::Fd fd(socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Ok()) return false;
    if (connect(fd.Get(), ai.ai_addr, ai.ai_addrlen) == 0) return true;
    if (errno != EINPROGRESS) return false;
    struct pollfd p = {fd.Get(), POLLOUT, 0};
    if (poll(&p, 1, ms) != 1) return false;
    int err = 0;
    socklen_t len = sizeof(err);
    return getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

}  // namespace

bool UpInterfaces(std::vector<std::string> *pNames) {
    pNames->clear();
    IfNames names(if_nameindex());
    qlibc::Fd sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!names || !sock.Ok()) return false;
    for (const struct if_nameindex *p = names.get(); p->if_index != 0 && pNames->size() < 32; ++p)
        if (!Skipped(sock.Get(), p->if_name)) pNames->emplace_back(p->if_name);
    return true;
}

std::string InterfaceAddress(const std::string &name) {
    qlibc::Fd sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    struct ifreq req = {};
    qlibc::CopyCut(req.ifr_name, name.c_str());
    if (!sock.Ok() || ioctl(sock.Get(), SIOCGIFADDR, &req) != 0) return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto *sin = reinterpret_cast<const struct sockaddr_in *>(&req.ifr_addr);
    return inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text)) != nullptr ? text : "";
}

int SambaService(bool start) {
    // Service control holds the service manager's lock and clears the web
    // file manager's domain cache once Samba runs anew.
    return QLIBNetService(kSambaMask, start ? kStart : kStop, nullptr);
}

bool TcpReachable(const char *szHost, int port, int seconds) {
    struct addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(szHost, service.c_str(), &hints, &found) != 0) return false;
    AddrInfo list(found);
    for (const struct addrinfo *ai = list.get(); ai != nullptr; ai = ai->ai_next)
        if (Connects(*ai, seconds * 1000)) return true;
    return false;
}

std::vector<std::string> HostAddresses(const std::string &host, size_t n) {
    std::vector<std::string> out;
    struct addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return out;
    AddrInfo list(found);
    for (const struct addrinfo *ai = list.get(); ai != nullptr && out.size() < n;
         ai = ai->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void *addr =
            ai->ai_family == AF_INET
                ? static_cast<const void *>(
                      &reinterpret_cast<const struct sockaddr_in *>(ai->ai_addr)->sin_addr)
                : static_cast<const void *>(
                      &reinterpret_cast<const struct sockaddr_in6 *>(ai->ai_addr)->sin6_addr);
        if ((ai->ai_family == AF_INET || ai->ai_family == AF_INET6) &&
            inet_ntop(ai->ai_family, addr, text, sizeof(text)) != nullptr)
            out.emplace_back(text);
    }
    return out;
}

std::string HostName() {
    char name[65] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) return {};
    std::string host(name);
    return host.substr(0, host.find('.'));
}

}  // namespace drav::win
