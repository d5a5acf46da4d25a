// What the Samba settings and the join ask of the network and service
// families (the interfaces that are up, the Samba start and stop, a TCP
// reachability test and the host name), in the forms the join uses.
#pragma once

#include <string>
#include <vector>

namespace drav::win {

// The names of the interfaces that are up, as the domain sees them: not
// loopback, point-to-point, bond slaves, real devices of VLAN interfaces or
// bridge ports (at most 32); false when the kernel cannot be asked.
bool UpInterfaces(std::vector<std::string> *pNames);
// The configured IPv4 address of an interface; empty when it has none.
std::string InterfaceAddress(const std::string &name);
// Samba started (true) or stopped through service control: the service mask
// acted on (4 once the script ran), 0, or -1.
int SambaService(bool start);
// Whether a TCP connection to host:port can be made within the seconds given
// (the NetBIOS name service asked when the name does not resolve).
bool TcpReachable(const char *szHost, int port, int seconds);
// The addresses (IPv4 and IPv6 texts) a host name resolves to, at most n,
// asked of the NetBIOS name service when DNS does not know it.
std::vector<std::string> HostAddresses(const std::string &host, size_t n);
// The host name without its domain part; empty when there is none.
std::string HostName();

}  // namespace drav::win
