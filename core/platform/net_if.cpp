/*
 * Answers requests about a network interface given by name, from the kernel through the caller's
 * socket or from small text files. The real side puts the name into a request structure, issues
 * the ioctl and copies out the part wanted. The operations of the fixture table first look for the
 * net directory and hand the call to their real counterparts when there is none; otherwise Answer
 * fetches one line of text for them to parse. So two choices are made per call: the seam picks the
 * table, then the fixture table looks for its directory.
 */
#include "core/platform/net_if.h"

#include <arpa/inet.h>
#include <linux/if_vlan.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "core/cxx/small_file.h"
#include "core/platform/seam.h"

namespace qlibc::platform {
namespace {

// An ifreq naming the interface; false (ENODEV) for a name the kernel cannot hold.
bool NameRequest(const char *szIf, struct ifreq *pReq) {
    memset(pReq, 0, sizeof(*pReq));
    // ifr_name has 16 bytes with the terminator, so 15 characters fit. A longer name is refused,
    // not cut, because the cut name could be that of another interface.
    if (!CopyWhole(pReq->ifr_name, sizeof(pReq->ifr_name), szIf)) {
        errno = ENODEV;
        return false;
    }
    return true;
}

int RealFlags(int sock, const char *szIf, int *pFlags) {
    struct ifreq req;
    if (!NameRequest(szIf, &req) || ioctl(sock, SIOCGIFFLAGS, &req) != 0) return -1;
    *pFlags = req.ifr_flags;
    return 0;
}

int RealVlanRealDevice(int sock, const char *szIf, char *szDev, size_t cb) {
    struct vlan_ioctl_args args;
    memset(&args, 0, sizeof(args));
    args.cmd = GET_VLAN_REALDEV_NAME_CMD;
    if (!CopyWhole(args.device1, sizeof(args.device1), szIf)) {
        errno = ENODEV;
        return -1;
    }
    if (ioctl(sock, SIOCGIFVLAN, &args) != 0) return -1;
    // Ends the name inside its array before it is read as a string, whatever the last byte held.
    args.u.device2[sizeof(args.u.device2) - 1] = '\0';
    CopyCut(szDev, cb, args.u.device2);
    return 0;
}

int RealHwAddr(int sock, const char *szIf, unsigned char hw[6]) {
    struct ifreq req;
    if (!NameRequest(szIf, &req) || ioctl(sock, SIOCGIFHWADDR, &req) != 0) return -1;
    // sa_data has room for more than six bytes; a longer hardware address is cut to its first six.
    memcpy(hw, req.ifr_hwaddr.sa_data, 6);
    return 0;
}

// Serves both the address and the netmask: the answers share one union in ifreq, so ifr_addr reads
// either of them.
int RealInet(int sock, unsigned long request, const char *szIf, struct in_addr *pAddr) {
    struct ifreq req;
    if (!NameRequest(szIf, &req) || ioctl(sock, request, &req) != 0) return -1;
    struct sockaddr_in sin;
    // Copied, not cast, because reading a sockaddr through a sockaddr_in pointer would break the
    // aliasing rules.
    memcpy(&sin, &req.ifr_addr, sizeof(sin));
    *pAddr = sin.sin_addr;
    return 0;
}

int RealAddr(int sock, const char *szIf, struct in_addr *pAddr) {
    return RealInet(sock, SIOCGIFADDR, szIf, pAddr);
}

int RealNetmask(int sock, const char *szIf, struct in_addr *pMask) {
    return RealInet(sock, SIOCGIFNETMASK, szIf, pMask);
}

// The caller owns the stream and has to close it.
FILE *RealCounters() {
    return fopen("/proc/net/dev", "re");
}

// The order must follow the fields of NetIfOps. RealAddr and RealNetmask have the same type, so
// swapping them would still compile.
const NetIfOps kReal = {RealFlags, RealVlanRealDevice, RealHwAddr,
                        RealAddr,  RealNetmask,        RealCounters};

// ---- the fixture ----

std::string NetDir() {
    return FixturePath("net");
}

bool NetFixturePresent() {
    struct stat st;
    return stat(NetDir().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first line of the interface's answer file; false with errno (absentErrno
// when it is missing). A name that is no single file name has no answers.
bool Answer(const char *szIf, const char *szFile, int absentErrno, std::string *pText) {
    // A name such as "../eth0" would lead to another directory, so it is turned away before the
    // path is built.
    if (!names::IsComponent(szIf)) {
        errno = ENODEV;
        return false;
    }
    std::string line;
    // Only a missing file fails here. Any other outcome goes on with what line holds, so an empty
    // text can reach the callers, which judge it themselves.
    if (qlibc::FirstLine((NetDir() + "/" + szIf + "/" + szFile).c_str(), &line, 255) ==
        qlibc::FirstLineIs::kNoFile) {
        errno = absentErrno;
        return false;
    }
    // Cuts a carriage return, so that "eth0\r" from a file with CRLF line ends becomes "eth0".
    line.resize(strcspn(line.c_str(), "\r"));
    *pText = line;
    return true;
}

int FixtureFlags(int sock, const char *szIf, int *pFlags) {
    if (!NetFixturePresent()) return RealFlags(sock, szIf, pFlags);
    std::string text;
    // Base 0 lets strtol take decimal and "0x" texts. The cast to short gives the same sign
    // extension as the kernel's field: "0x9003" is 36867 and becomes -28669.
    if (!Answer(szIf, "flags", ENODEV, &text)) return -1;
    *pFlags = static_cast<short>(strtol(text.c_str(), nullptr, 0));
    return 0;
}

int FixtureVlanRealDevice(int sock, const char *szIf, char *szDev, size_t cb) {
    if (!NetFixturePresent()) return RealVlanRealDevice(sock, szIf, szDev, cb);
    std::string text;
    if (!Answer(szIf, "vlan", EINVAL, &text)) return -1;
    CopyCut(szDev, cb, text);
    return 0;
}

int FixtureHwAddr(int sock, const char *szIf, unsigned char hw[6]) {
    if (!NetFixturePresent()) return RealHwAddr(sock, szIf, hw);
    std::string text;
    if (!Answer(szIf, "hwaddr", EADDRNOTAVAIL, &text)) return -1;
    unsigned b[6];
    // %x stores a whole unsigned, hence the array b in place of hw. Five groups only give EIO and
    // leave hw unwritten.
    if (sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) {
        errno = EIO;
        return -1;
    }
    for (int i = 0; i < 6; ++i) hw[i] = static_cast<unsigned char>(b[i]);
    return 0;
}

int FixtureInet(const char *szIf, const char *szFile, struct in_addr *pAddr) {
    std::string text;
    if (!Answer(szIf, szFile, EADDRNOTAVAIL, &text)) return -1;
    // inet_pton returns 0 for a malformed text without setting errno, so EIO is set here; it also
    // tells a bad text from a missing one.
    if (inet_pton(AF_INET, text.c_str(), pAddr) != 1) {
        errno = EIO;
        return -1;
    }
    return 0;
}

int FixtureAddr(int sock, const char *szIf, struct in_addr *pAddr) {
    if (!NetFixturePresent()) return RealAddr(sock, szIf, pAddr);
    return FixtureInet(szIf, "addr", pAddr);
}

int FixtureNetmask(int sock, const char *szIf, struct in_addr *pMask) {
    if (!NetFixturePresent()) return RealNetmask(sock, szIf, pMask);
    return FixtureInet(szIf, "netmask", pMask);
}

FILE *FixtureCounters() {
    if (!NetFixturePresent()) return RealCounters();
    return fopen((NetDir() + "/dev").c_str(), "re");
}

const NetIfOps kFixture = {FixtureFlags, FixtureVlanRealDevice, FixtureHwAddr,
                           FixtureAddr,  FixtureNetmask,        FixtureCounters};
constinit Seam<NetIfOps> g_seam(kReal, &kFixture);

}  // namespace

const NetIfOps &NetIf() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
