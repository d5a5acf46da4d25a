// The network interface requests of the interface listing, as a table of
// operation functions: the flags, the VLAN request that names a VLAN
// interface's real device, the hardware address, the IPv4 address and netmask,
// and the counter text of "/proc/net/dev". The real table asks the kernel of
// the caller's network namespace. This kernel can make neither bonds nor VLAN
// interfaces, so when the directory "<fixture>/net" exists the fixture table
// answers from files there instead:
//   "dev"               the counter text, as "/proc/net/dev" gives it
//   "<if>/flags"        the interface flags (a number, "0x" for hexadecimal);
//                       absent: ENODEV, the kernel's answer for no such device
//   "<if>/vlan"         the real device of a VLAN interface; absent: EINVAL
//   "<if>/hwaddr"       "aa:bb:cc:dd:ee:ff"
//   "<if>/addr", "<if>/netmask"  dotted IPv4 texts; absent: EADDRNOTAVAIL
// Without "<fixture>/net" the fixture table passes every call to the real one.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdio>

#pragma GCC visibility push(default)

namespace qlibc::platform {

// Every request takes a datagram socket of the caller's (which the fixture
// does not use) and returns -1 with errno set on failure, as ioctl does.
struct NetIfOps {
    // SIOCGIFFLAGS: the kernel's 16-bit flags, sign-extended.
    int (*getFlags)(int sock, const char *szIf, int *pFlags);
    // The real device of a VLAN interface into cb bytes; fails for others.
    int (*vlanRealDevice)(int sock, const char *szIf, char *szDev, size_t cb);
    // SIOCGIFHWADDR: the first six bytes of the hardware address.
    int (*getHwAddr)(int sock, const char *szIf, unsigned char hw[6]);
    // SIOCGIFADDR and SIOCGIFNETMASK.
    int (*getAddr)(int sock, const char *szIf, struct in_addr *pAddr);
    int (*getNetmask)(int sock, const char *szIf, struct in_addr *pMask);
    // The counter text, open for reading; nullptr with errno set.
    FILE *(*openCounters)();
};

// The table in force (see core/platform/seam.h).
const NetIfOps &NetIf();

}  // namespace qlibc::platform

#pragma GCC visibility pop
