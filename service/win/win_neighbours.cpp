/*
 * Wraps the platform's C calls for interfaces, addresses and services in C++ values, keeping no
 * state between calls. Lookups that fail give an empty string or list; only UpInterfaces reports
 * failure apart from an empty result.
 */
#include "service/win/win_neighbours.h"

#include <memory>

#include "service/win/win_internal.h"

namespace drav::win {
namespace {

constexpr int kMaxInterfaces = 32;
constexpr int kNoBondSlaves = 2;

}  // namespace

bool UpInterfaces(std::vector<std::string> *pNames) {
    pNames->clear();
    auto info = std::make_unique<DRAV_NET_IF_INFO[]>(kMaxInterfaces);
    int n = QLIBNetGetInterfaceInfo(info.get(), kMaxInterfaces, kNoBondSlaves);
    if (n < 0) return false;
    // Bounded by the array as well as by n, in case the reported count exceeds the room given.
    for (int i = 0; i < n && i < kMaxInterfaces; ++i) pNames->emplace_back(info[i].szName);
    return true;
}

// An empty result equals no real address, so comparing it with resolved addresses is harmless.
std::string InterfaceAddress(const std::string &name) {
    char ip[64] = {};
    return DRAVILnxGetIP(name.c_str(), ip, sizeof(ip)) == 1 ? ip : "";
}

int SambaService(bool start) {
    // Service control holds the service manager's lock and clears the web
    // file manager's domain cache once Samba runs anew.
    return QLIBNetService(DRAV_NETSVC_SAMBA, start ? DRAV_NETSVC_START : DRAV_NETSVC_STOP, nullptr);
}

bool TcpReachable(const char *szHost, int port, int seconds) {
    return DRAVNetIsConnected(szHost, port, seconds) == 1;
}

std::vector<std::string> HostAddresses(const std::string &host, size_t n) {
    std::vector<std::string> out;
    auto addrs = std::make_unique<DRAV_NET_ADDR[]>(n);
    int found = DRAVNetNetBIOSLookup(host.c_str(), addrs.get(), static_cast<int>(n), 0);
    // A negative result skips the loop and leaves the list empty.
    for (int i = 0; i < found && static_cast<size_t>(i) < n; ++i) out.emplace_back(addrs[i].szAddr);
    return out;
}

std::string HostName() {
    char name[64] = {};
    return DRAVILnxGetHostname(name) == 1 ? name : "";
}

}  // namespace drav::win
