// What the network modules share: the files they use, the name check of an
// interface that becomes part of a file name, and the connection attempt of
// the reachability test.
#pragma once

#include <sys/socket.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "drav_service.h"
#include "service/service_errors.h"

namespace drav::net {

// Interfaces looked at by one listing, and counter records kept for it.
inline constexpr int kListMax = 32;
// The resolver file and the static server list that waits to be applied.
inline constexpr const char kResolvConf[] = "/etc/resolv.conf";
// The NetBIOS name lookup of the Samba suite.
inline constexpr const char kNmblookup[] = "/usr/drav/bin/nmblookup";
inline constexpr const char kResolvStatic[] = "/etc/resolv.conf.static";
inline constexpr const char kIfcfgPrefix[] = "/etc/sysconfig/network-scripts/ifcfg-";

// A name that can stand in a file name: 1 to 15 of [A-Za-z0-9._-], not "." or "..".
bool IfNameValid(const char *szIf);
// "/etc/sysconfig/network-scripts/ifcfg-<name>".
std::string IfcfgPath(const char *szIf);
// The text of a fixed-size field of a caller's record, which may lack its end.
template <size_t N>
std::string_view Field(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// One non-blocking TCP connection to the address, waited for up to timeout
// seconds; a made connection is sent one zero byte. True when it was made.
bool TryConnect(const struct sockaddr *pAddr, socklen_t len, int timeout);
// What nmblookup answers for a host: the first word (at most 19 characters)
// of each output line that holds the host followed by '<', when it is an IPv4
// address. A host that is empty or begins with '-' (an option to the tool) is
// never asked for.
std::vector<std::string> NmbAddresses(const char *szHost);

}  // namespace drav::net
