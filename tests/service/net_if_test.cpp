// Interfaces of the sandbox's own network namespace (veth pairs, a bridge and
// its port, names the listing passes over), their counters after frames sent
// over a pair, the ports of the test's own sockets, reachability through
// getaddrinfo and the nmblookup stand-in, the host name and the interface
// files; bonds and VLAN interfaces, which this kernel cannot make, through the
// machine fixture's "net" answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drav_service.h"
#include "drav/inside.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"

using testsupport::Appliance;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Runs one ip command through the shell and records a failure unless its exit status is 0. ASSERT
// leaves just this helper, so the caller goes on with its next command after a failure.
void Ip(const std::string &args) {
    std::string line = "/usr/sbin/ip " + args;
    ASSERT_EQ(0, std::system(line.c_str())) << line;
}

// The sandbox's namespace with IPv6 off (no traffic of its own on the pairs):
// va0-va1 up with an address on va0, vc0 up with its peer vc1 down, the bridge
// br0 with its port vb1 (peer vb0), and names the listing never reports.
void MakeInterfaces() {
    // The default applies to interfaces made afterwards, so this has to come before the first link
    // is added. With IPv6 on, the kernel sends frames of its own when a link comes up, and the
    // exact packet counts expected after SendFrames would no longer hold.
    FILE *f = fopen("/proc/sys/net/ipv6/conf/default/disable_ipv6", "we");
    ASSERT_NE(nullptr, f);
    fputs("1\n", f);
    // The text is buffered until the stream is closed, so a write refused by the kernel shows up
    // here and not at fputs.
    ASSERT_EQ(0, fclose(f));
    Ip("link add va0 type veth peer name va1");
    Ip("link set va0 address 02:00:00:00:0a:01");
    Ip("addr add 10.9.0.1/24 dev va0");
    Ip("link set va0 up");
    Ip("link set va1 up");
    // vc1 is left down on purpose. vc0 then has no carrier, which gives an interface that is up
    // but not running.
    Ip("link add vc0 type veth peer name vc1");
    Ip("link set vc0 up");
    Ip("link add br0 type bridge");
    Ip("link add vb0 type veth peer name vb1");
    // Joining the bridge makes the kernel create the brport directory of vb1 in sysfs, the mark of
    // a bridge port. Its peer vb0 stays an ordinary interface and is listed.
    Ip("link set vb1 master br0");
    Ip("link set br0 up");
    Ip("link set vb1 up");
    Ip("link set vb0 up");
    // gbr0 and the gwlan0 pair are brought up like the others, so that being down cannot be the
    // reason why the listing leaves them out.
    Ip("link add gbr0 type bridge");
    Ip("link set gbr0 up");
    Ip("link add gwlan0 type veth peer name mon.wlan0");
    Ip("link set gwlan0 up");
    Ip("link set mon.wlan0 up");
}

// Lists into a fixed array of 32 and keys the entries by name. A failed call returns -1, runs no
// loop and gives an empty map. Equal names would fold into one entry, so callers who care about
// duplicates ask for the raw count through pCount.
std::map<std::string, DRAV_NET_IF_INFO> Listing(int selector, int *pCount = nullptr) {
    DRAV_NET_IF_INFO info[32];
    int n = QLIBNetGetInterfaceInfo(info, 32, selector);
    if (pCount != nullptr) *pCount = n;
    std::map<std::string, DRAV_NET_IF_INFO> byName;
    for (int i = 0; i < n; ++i) byName[info[i].szName] = info[i];
    return byName;
}

// The names come out in the map's byte order, so expected lists must be written sorted: "eth2"
// stands before "eth2.10", and "bond0" before both.
std::vector<std::string> Names(const std::map<std::string, DRAV_NET_IF_INFO> &m) {
    std::vector<std::string> names;
    for (const auto &[name, info] : m) names.push_back(name);
    return names;
}

TEST(NetInterfaces, BridgePortOfOneInterfaceNameOnly) {
    Appliance appliance;
    // Directories cannot be made in sysfs itself, so the paths of this test are built on a tmpfs
    // laid over it.
    testsupport::CoverWithTmpfs("/sys/class");
    // Each is readable: a port's, and what "." and ".." would reach.
    for (const char *dir :
         {"/sys/class/net/vb1/brport", "/sys/class/net/brport", "/sys/class/brport"})
        testsupport::MakeDirs(dir);
    EXPECT_EQ(1, DRAVNetIsBridgePort("vb1"));
    // Joined into the path unchecked, "." and "vb1/.." would both reach /sys/class/net/brport, and
    // ".." would reach /sys/class/brport. All of these exist here, so a 0 shows that the name
    // itself was refused and not that nothing was found.
    for (const char *name : {".", "..", "vb1/..", "", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(name ? name : "NULL");
        testsupport::LogCapture log;
        // The error code outlives a call, so it is cleared first. Otherwise the 0x0D00 of the
        // previous name would satisfy the check below.
        QLIBCErrSet(0);
        EXPECT_EQ(0, DRAVNetIsBridgePort(name));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
        EXPECT_EQ(1u, log.Texts().size());
    }
}

TEST(NetInterfaces, ListingInTheNamespace) {
    MakeInterfaces();
    // Loopback, down interfaces, bridge ports and the "gbr"/"gwlan" names are never listed.
    const std::vector<std::string> want = {"br0", "va0", "va1", "vb0", "vc0"};
    // There are no bonds or VLAN interfaces here, so these selectors all give the same five names.
    // The fixture tests further down show where selectors differ; 0 and 4 are refused below.
    for (int selector : {1, 2, 3, 5, 6, 7, 8, 100}) {
        int n = 0;
        auto got = Listing(selector, &n);
        EXPECT_EQ(want, Names(got)) << selector;
        // The raw count is compared besides the names, because a name reported twice would vanish
        // in the map.
        EXPECT_EQ(5, n);
    }
    auto got = Listing(3);
    // The reference stays good while later lookups with [] may add entries, since std::map does
    // not move its elements.
    const DRAV_NET_IF_INFO &va0 = got["va0"];
    EXPECT_STREQ("10.9.0.1", va0.szAddr);
    EXPECT_STREQ("255.255.255.0", va0.szNetmask);
    const unsigned char mac[6] = {0x02, 0x00, 0x00, 0x00, 0x0a, 0x01};
    EXPECT_EQ(0, memcmp(mac, va0.hwAddr, 6));
    EXPECT_EQ(2, va0.linkState);
    EXPECT_NE(0, va0.flags & IFF_UP);
    // Up without its peer: listed, not running, no address.
    EXPECT_EQ(0, got["vc0"].linkState);
    EXPECT_EQ(0, got["vc0"].flags & IFF_RUNNING);
    EXPECT_STREQ("", got["vc0"].szAddr);

    // Counting only, a short array, refusals.
    EXPECT_EQ(5, QLIBNetGetInterfaceInfo(nullptr, 32, 3));
    EXPECT_EQ(2, QLIBNetGetInterfaceInfo(nullptr, 2, 3));
    DRAV_NET_IF_INFO one[1];
    EXPECT_EQ(1, QLIBNetGetInterfaceInfo(one, 1, 3));
    // va0 and va1 were made before br0, so br0 in the single slot shows that the listing does not
    // follow the order of creation.
    EXPECT_STREQ("br0", one[0].szName);
    for (auto [n, selector] : {std::pair{-1, 3}, {32, 0}, {32, 4}}) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, QLIBNetGetInterfaceInfo(nullptr, n, selector)) << n << " " << selector;
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }

    EXPECT_EQ(1, DRAVNetIsBridgePort("vb1"));
    for (const char *name :
         {"vb0", "br0", "nope", "", "../vb1", static_cast<const char *>(nullptr)})
        EXPECT_EQ(0, DRAVNetIsBridgePort(name)) << (name ? name : "NULL");
    EXPECT_EQ(1, DRAVNetIsDevTypeMatch("va0", 1));
    // Each name fails for a different reason: loopback, a bridge port, a down interface, a name
    // passed over, and "va", which is merely the beginning of a listed name. No match sets 0xBC00,
    // which sets it apart from the 0x0D00 of a bad argument.
    for (const char *name : {"lo", "vb1", "vc1", "gbr0", "va"}) {
        QLIBCErrSet(0);
        EXPECT_EQ(0, DRAVNetIsDevTypeMatch(name, 3)) << name;
        EXPECT_EQ(0xBC00, QLIBCErrGet()) << name;
    }
    testsupport::LogCapture log;
    // Selector 0 is refused by the listing underneath. The caller gets the same 0 as for no match,
    // so the log line is what tells the two apart.
    EXPECT_EQ(0, DRAVNetIsDevTypeMatch("va0", 0));
    EXPECT_TRUE(
        log.Has(".*Failed to QLIBNetGetInterfaceInfo\\(0x0\\)=\\[-1\\], "
                "draverr=\\[0x0D00\\]"));
    EXPECT_EQ(0, DRAVNetIsDevTypeMatch(nullptr, 3));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

// Frames of 100 bytes sent on va0 over a packet socket, so that they cross the pair.
void SendFrames(const char *szIf, int count) {
    // SOCK_RAW means that the buffer carries its own Ethernet header, so its 100 bytes are the
    // whole frame. Protocol 0 keeps the socket from receiving anything; it is used for sending
    // alone.
    int s = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    struct sockaddr_ll to;
    memset(&to, 0, sizeof(to));
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(if_nametoindex(szIf));
    to.sll_halen = 6;
    // The frame is a 14-byte header, made of destination, source and EtherType, followed by 86
    // zero bytes. No protocol of the kernel answers this EtherType, so nothing comes back over the
    // pair and va0's receive counter stays put.
    unsigned char frame[100];
    memset(frame, 0, sizeof(frame));
    memset(frame, 0xff, 6);  // broadcast
    frame[6] = 0x02;
    frame[12] = 0x88;  // a local experimental EtherType
    frame[13] = 0xb5;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(100, sendto(s, frame, sizeof(frame), 0, reinterpret_cast<struct sockaddr *>(&to),
                              sizeof(to)));
    close(s);
}

// Takes a snapshot of the counters by name. The entries are copied into the map before the array
// is freed, so the result does not depend on it. A failed read gives an empty map.
std::map<std::string, DRAV_NET_STAT> Counters() {
    DRAV_NET_STAT *p = DRAVNetStatAlloc(32);
    std::map<std::string, DRAV_NET_STAT> byName;
    int n = DRAVNetStatGetAll(p, 32);
    for (int i = 0; i < n; ++i) byName[p[i].szName] = p[i];
    DRAVNetStatFree(p);
    return byName;
}

TEST(NetInterfaces, CountersAfterFramesOverAPair) {
    MakeInterfaces();
    // Differences between two snapshots are compared, so whatever an interface counted earlier
    // does not matter. Ten frames of 100 bytes must add 10 packets and 1000 bytes to sending on
    // va0 and the same to receiving on va1.
    auto before = Counters();
    SendFrames("va0", 10);
    auto after = Counters();
    EXPECT_EQ(10, after["va0"].txPackets - before["va0"].txPackets);
    EXPECT_EQ(1000, after["va0"].txBytes - before["va0"].txBytes);
    EXPECT_EQ(10, after["va1"].rxPackets - before["va1"].rxPackets);
    EXPECT_EQ(1000, after["va1"].rxBytes - before["va1"].rxBytes);
    EXPECT_EQ(0, after["va0"].rxPackets - before["va0"].rxPackets);
    EXPECT_EQ(1, after["va1"].valid);
    // The counters follow other rules than the interface listing: gwlan0 is reported here although
    // the listing leaves it out, while mon.wlan0 is missing from both.
    EXPECT_EQ(0u, after.count("mon.wlan0"));
    EXPECT_EQ(1u, after.count("gwlan0"));

    // Name order; a short array takes the first lines of the file.
    DRAV_NET_STAT *p = DRAVNetStatAlloc(32);
    int n = DRAVNetStatGetAll(p, 32);
    ASSERT_GT(n, 1);
    // Strictly less, so the check rules out repeated names as well as a wrong order.
    for (int i = 1; i < n; ++i) EXPECT_LT(strcmp(p[i - 1].szName, p[i].szName), 0);
    EXPECT_EQ(1, DRAVNetStatGetAll(p, 1));
    // br0 sorts before "lo", yet "lo" fills the single slot. The cut to the array's size therefore
    // comes before the sorting, and a short array does not hold the first names of the sorted
    // list.
    EXPECT_STREQ("lo", p[0].szName);
    EXPECT_EQ(-1, DRAVNetStatGetAll(p, 0));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVNetStatGetAll(nullptr, 3));
    DRAVNetStatFree(p);

    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, DRAVNetStatAlloc(0));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_TRUE(log.Has(".*Invaild Argument \\(0 != nItem\\)=\\[0\\]"));
    EXPECT_EQ(nullptr, DRAVNetStatAlloc(-1));
    DRAVNetStatFree(nullptr);
}

// Opens a socket on the loopback address of the family and returns it; the caller closes it.
// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value.
int Listen(int type, int family, int port) {
    int s = socket(family, type | SOCK_CLOEXEC, 0);
    EXPECT_GE(s, 0);
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    int rc;
    if (family == AF_INET) {
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = bind(s, reinterpret_cast<struct sockaddr *>(&a), sizeof(a));
    } else {
        // Must be set before bind. It keeps the IPv6 socket off IPv4, so each socket stands for
        // its own family.
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
        struct sockaddr_in6 a = {};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<uint16_t>(port));
        a.sin6_addr = in6addr_loopback;
        rc = bind(s, reinterpret_cast<struct sockaddr *>(&a), sizeof(a));
    }
    EXPECT_EQ(0, rc) << port;
    // A bound UDP socket already appears in the kernel's table, but a TCP socket appears there
    // once it listens or connects.
    if (type == SOCK_STREAM) {
        EXPECT_EQ(0, listen(s, 4));
    }
    return s;
}

std::vector<int> Ports(int cap, int low, int high, int protocol) {
    // At least one element is allocated, so that data() is not null when cap is 0 and the call is
    // tested for its capacity, not for a null array.
    std::vector<int> ports(static_cast<size_t>(std::max(cap, 1)), -1);
    int n = cap;
    // n goes in as the capacity and comes back as the number of ports stored. The vector is then
    // cut to it and sorted, because the order of the kernel's tables is not fixed.
    EXPECT_EQ(0, DRAVNetPortUsedGet(ports.data(), &n, low, high, protocol));
    ports.resize(static_cast<size_t>(n));
    std::sort(ports.begin(), ports.end());
    return ports;
}

TEST(NetInterfaces, PortsInUse) {
    // IPv6 stays on here: the six tables are read.
    std::vector<int> fds = {
        Listen(SOCK_STREAM, AF_INET, 40001), Listen(SOCK_STREAM, AF_INET6, 40002),
        Listen(SOCK_STREAM, AF_INET, 40003), Listen(SOCK_DGRAM, AF_INET, 40005),
        Listen(SOCK_DGRAM, AF_INET6, 40005), Listen(SOCK_DGRAM, AF_INET, 40009),
    };
    // A connection to 40001 from 40200: its accepted end uses the port once more.
    int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The client end is bound to 40200 to keep it outside the ranges queried below. A port picked
    // by the kernel could fall between 40000 and 40010 and appear as an extra result.
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(40200);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(c, reinterpret_cast<struct sockaddr *>(&a), sizeof(a)));
    a.sin_port = htons(40001);
    ASSERT_EQ(0, connect(c, reinterpret_cast<struct sockaddr *>(&a), sizeof(a)));
    // The kernel completes the connection from the listen queue, so connect and accept can run one
    // after the other in a single thread. The accepted end has local port 40001 like its listener,
    // yet the port is expected once; so is 40005, which is open for UDP in both families.
    int accepted = accept(fds[0], nullptr, nullptr);
    ASSERT_GE(accepted, 0);

    // Both ends of a range count: 40002 to 40003 gives both ports, while 40006 to 40008 falls
    // between 40005 and 40009 and gives none. Protocol 1 selects the TCP ports, 2 and 17 both the
    // UDP ports. A capacity of 0 succeeds with nothing stored.
    const struct {
        int cap = 0, low, high, protocol;
        std::vector<int> want = {};
    } cases[] = {
        {.cap = 10, .low = 40000, .high = 40010, .protocol = 1, .want = {40001, 40002, 40003}},
        {.cap = 10, .low = 40002, .high = 40003, .protocol = 1, .want = {40002, 40003}},
        {.cap = 10, .low = 40000, .high = 40010, .protocol = 2, .want = {40005, 40009}},
        {.cap = 10, .low = 40000, .high = 40010, .protocol = 17, .want = {40005, 40009}},
        {.cap = 10, .low = 40006, .high = 40008, .protocol = 2},
        {.low = 40000, .high = 40010, .protocol = 1},
    };
    for (const auto &k : cases)
        EXPECT_EQ(k.want, Ports(k.cap, k.low, k.high, k.protocol))
            << k.cap << " " << k.low << "-" << k.high << " " << k.protocol;
    // Two of the three, whichever the tables give first.
    std::vector<int> two = Ports(2, 40000, 40010, 1);
    ASSERT_EQ(2u, two.size());
    EXPECT_NE(two[0], two[1]);

    int ports[2], n = -1;
    EXPECT_EQ(-1, DRAVNetPortUsedGet(ports, &n, 0, 65535, 1));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVNetPortUsedGet(nullptr, &n, 0, 65535, 1));
    EXPECT_EQ(-1, DRAVNetPortUsedGet(ports, nullptr, 0, 65535, 1));
    close(accepted);
    close(c);
    for (int fd : fds) close(fd);
}

constexpr const char *kNmblookup = "/usr/drav/bin/nmblookup";

// nmblookup answers from "/tmp/nmb.<host>".
void InstallNmblookup() {
    // A host without an answer file gives empty output and still exit status 0, so the code under
    // test must judge by the text and not by the status.
    Appliance().StandIn(kNmblookup, "cat \"/tmp/nmb.$1\" 2>/dev/null; exit 0");
    // No name server answers in the namespace, and at once.
    WriteFile("/etc/resolv.conf", "nameserver 127.0.0.1\n");
    // "multi" has three addresses here and is settled by getaddrinfo. Names such as fileserver and
    // nbhost are left out, so that they have to go on to nmblookup.
    WriteFile("/etc/hosts",
              "127.0.0.1 localhost\n10.1.2.3 multi\n10.1.2.4 multi\n"
              "fd00::5 multi\n");
}

std::vector<std::string> NmbCalls() {
    std::vector<std::string> hosts;
    // Counts just those calls that have the host as their single argument; a call with further
    // options would not show up in the result.
    for (const auto &call : Appliance::Calls())
        if (call.size() == 2 && call[0] == kNmblookup) hosts.push_back(call[1]);
    return hosts;
}

TEST(NetReachability, PortsNamesAndNmblookup) {
    InstallNmblookup();
    int l = Listen(SOCK_STREAM, AF_INET, 40100);
    // The usable address is on the third line, after a line of chatter and one whose address does
    // not parse. Reaching the listener on 40100 proves that both were skipped.
    WriteFile("/tmp/nmb.fileserver",
              "querying fileserver on 127.255.255.255\n"
              "bogus fileserver<00>\n127.0.0.1 fileserver<00>\n");
    // The address is that of the listener, but the name is not the one asked for. A result of 0
    // for "other" shows that the name in the answer is compared.
    WriteFile("/tmp/nmb.other", "127.0.0.1 someone<00>\n");
    const struct {
        const char *host;
        int port;
        int want;
        std::vector<std::string> asked;  // what nmblookup was asked for
    } cases[] = {
        {"127.0.0.1", 40100, 1, {}},
        {"localhost", 40100, 1, {}},
        {"fileserver", 40100, 1, {"fileserver"}},
        {"other", 40100, 0, {"other"}},
        {"127.0.0.1", 40101, 0, {"127.0.0.1"}},
        {"-x", 40100, 0, {}},
        {"", 40100, 0, {}},
    };
    for (const auto &c : cases) {
        // Without clearing the log, the calls of earlier cases would count towards this one.
        unlink(testsupport::kCallLog);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.want, DRAVNetIsConnected(c.host, c.port, 5)) << c.host << ":" << c.port;
        // A refused port answers at once, not after the time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.host;
        EXPECT_EQ(c.asked, NmbCalls()) << c.host;
    }
    testsupport::LogCapture log;
    EXPECT_EQ(0, DRAVNetIsConnected(nullptr, 40100, 1));
    EXPECT_TRUE(log.Has(".*bad parameter, szHost is NULL"));
    close(l);
}

TEST(NetReachability, NetBIOSLookup) {
    InstallNmblookup();
    // Two of the five lines count: the suffixes <00> and <20> are both taken, while a bad address,
    // another host's name and a line without a suffix are dropped.
    WriteFile("/tmp/nmb.nbhost",
              "10.0.0.7 nbhost<00>\nbogus nbhost<00>\n10.0.0.8 nbhost<20>\n"
              "10.0.0.9 other<00>\n10.0.0.10 nbhost\n");
    // The addresses stored come from these, as many as fit, in getaddrinfo's order.
    const std::vector<std::string> multi = {"10.1.2.3", "10.1.2.4", "fd00::5"};
    const std::vector<std::string> nb = {"10.0.0.7", "10.0.0.8"};
    struct Case {
        const char *host;
        int n = 0;
        // With it set, the return value may exceed what was stored: "multi" with room for 2
        // returns 3 instead of 2. This holds for getaddrinfo's answers; those of nmblookup stop at
        // the array's size, so "nbhost" with room for 1 returns 1.
        int countAll = 0;
        int want = 0;
        int stored = 0;
        std::vector<std::string> from = {};
        std::vector<std::string> asked = {};
    } cases[] = {
        {.host = "multi", .n = 4, .want = 3, .stored = 3, .from = multi},
        {.host = "multi", .n = 2, .want = 2, .stored = 2, .from = multi},
        {.host = "multi", .n = 2, .countAll = 1, .want = 3, .stored = 2, .from = multi},
        {.host = "multi", .countAll = 1, .want = 3, .from = multi},
        {.host = "nbhost", .n = 4, .want = 2, .stored = 2, .from = nb, .asked = {"nbhost"}},
        {.host = "nbhost",
         .n = 1,
         .countAll = 1,
         .want = 1,
         .stored = 1,
         .from = nb,
         .asked = {"nbhost"}},
        {.host = "nb.host", .n = 4},
        {.host = "-x", .n = 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.n));
        unlink(testsupport::kCallLog);
        DRAV_NET_ADDR addrs[4];
        // The filler makes untouched entries visible: without it, the check that unused entries
        // are empty could pass by chance.
        memset(addrs, 0x5a, sizeof(addrs));
        EXPECT_EQ(c.want, DRAVNetNetBIOSLookup(c.host, c.n > 0 ? addrs : nullptr, c.n, c.countAll));
        std::vector<std::string> texts;
        for (int i = 0; i < c.stored; ++i) {
            texts.push_back(addrs[i].szAddr);
            EXPECT_EQ(strchr(addrs[i].szAddr, ':') ? AF_INET6 : AF_INET, addrs[i].family);
            EXPECT_NE(c.from.end(), std::find(c.from.begin(), c.from.end(), texts.back()));
        }
        std::sort(texts.begin(), texts.end());
        // std::unique finds equal neighbours, hence the sort before it. Getting the end back means
        // that no address was stored twice.
        EXPECT_EQ(texts.end(), std::unique(texts.begin(), texts.end()));
        // The rest of the caller's array is cleared.
        for (int i = c.stored; i < c.n; ++i) EXPECT_STREQ("", addrs[i].szAddr);
        EXPECT_EQ(c.asked, NmbCalls());
    }
    EXPECT_EQ(0, DRAVNetNetBIOSLookup(nullptr, nullptr, 0, 1));
}

TEST(NetInterfaces, HostNameAddressAndDHCP) {
    MakeInterfaces();
    const struct {
        const char *name;
        int want;
        const char *got;
    } names[] = {{"nas1.example.com", 1, "nas1"}, {"nas2", 1, "nas2"}, {".x", 0, ""}};
    // The name is cut at its first dot, so "nas1.example.com" gives "nas1". For ".x" nothing is
    // left, and the result is 0 with the buffer emptied.
    for (const auto &c : names) {
        ASSERT_EQ(0, sethostname(c.name, strlen(c.name)));
        char buf[64] = "junk";
        EXPECT_EQ(c.want, DRAVILnxGetHostname(buf)) << c.name;
        EXPECT_STREQ(c.got, buf);
    }
    EXPECT_EQ(-1, DRAVILnxGetHostname(nullptr));

    testsupport::MakeDirs("/etc/sysconfig/network-scripts");
    testsupport::MakeDirs("/etc/dhcpc");
    const std::string ifcfg = "/etc/sysconfig/network-scripts/ifcfg-va0";
    const struct {
        const char *ifcfg = nullptr;     // nullptr: no file
        const char *dhcpInfo = nullptr;  // nullptr: no file
        int dhcp = 0;
        int want;
        const char *ip;
        const char *ifcfgAfter;
    } cases[] = {
        {.ifcfg = "DEVICE=va0\nBOOTPROTO=static\nIPADDR=10.9.0.1\n",
         .want = 1,
         .ip = "10.9.0.1",
         .ifcfgAfter = "DEVICE=va0\nBOOTPROTO=static\nIPADDR=10.9.0.1\n"},
        {.ifcfg = "BOOTPROTO=dhcp\nIPADDR=10.9.0.1\n",
         .dhcpInfo = "IPADDR=10.9.0.77\n",
         .dhcp = 1,
         .want = 1,
         .ip = "10.9.0.77",
         .ifcfgAfter = "BOOTPROTO=dhcp\nIPADDR=10.9.0.1\n"},
        {.ifcfg = "BOOTPROTO=dhcp\n",
         .dhcp = 1,
         .want = -1,
         .ip = "",
         .ifcfgAfter = "BOOTPROTO=dhcp\n"},
        {.ifcfg = "BOOTPROTO=none\nIPADDR=10.9.0.3\n",
         .want = 1,
         .ip = "10.9.0.3",
         .ifcfgAfter = "BOOTPROTO=none\nIPADDR=10.9.0.3\n"},
        // Without BOOTPROTO the file is set to static.
        {.ifcfg = "IPADDR=10.9.0.4\n",
         .want = 1,
         .ip = "10.9.0.4",
         .ifcfgAfter = "IPADDR=10.9.0.4\nBOOTPROTO=static\n"},
        {.want = -1, .ip = "", .ifcfgAfter = "BOOTPROTO=static\n"},
    };
    for (const auto &c : cases) {
        unlink(ifcfg.c_str());
        unlink("/etc/dhcpc/dhcpcd-va0.info");
        if (c.ifcfg != nullptr) WriteFile(ifcfg, c.ifcfg);
        if (c.dhcpInfo != nullptr) WriteFile("/etc/dhcpc/dhcpcd-va0.info", c.dhcpInfo);
        EXPECT_EQ(c.dhcp, BlDRAVLnxIsDHCP("va0")) << (c.ifcfg ? c.ifcfg : "(none)");
        // BlDRAVLnxIsDHCP may have changed the file, so the original text is put back and
        // DRAVILnxGetIP meets it unaltered. The comparison at the end then shows what that second
        // call does to it.
        if (c.ifcfg != nullptr) WriteFile(ifcfg, c.ifcfg);
        char ip[20] = "junk";
        EXPECT_EQ(c.want, DRAVILnxGetIP("va0", ip, sizeof(ip))) << (c.ifcfg ? c.ifcfg : "(none)");
        EXPECT_STREQ(c.ip, ip);
        EXPECT_EQ(c.ifcfgAfter, ReadFile(ifcfg));
    }
    // Interfaces that selector 2 does not list have no address here.
    for (const char *name : {"vb1", "lo", "nope"}) {
        char ip[20] = "junk";
        // An interface that is not listed gives 0, a listed one without a configured address gives
        // -1; the buffer is emptied in both cases.
        EXPECT_EQ(0, DRAVILnxGetIP(name, ip, sizeof(ip))) << name;
        EXPECT_STREQ("", ip);
    }
    char ip[20];
    for (auto [name, buf, cb] : {std::tuple<const char *, char *, int>{"", ip, 20},
                                 {nullptr, ip, 20},
                                 {"va0", nullptr, 20},
                                 {"va0", ip, 0}}) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVILnxGetIP(name, buf, cb));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
    // A name that would lead out of the folder writes nothing.
    for (const char *name : {"", "../../x", "a/b", "..", "waytoolonganame0"}) {
        QLIBCErrSet(0);
        EXPECT_EQ(0, BlDRAVLnxIsDHCP(name)) << name;
        EXPECT_EQ(0x0D00, QLIBCErrGet()) << name;
    }
    EXPECT_FALSE(Exists("/etc/x"));
    EXPECT_FALSE(Exists("/etc/sysconfig/network-scripts/ifcfg-waytoolonganame0"));
}

// Bonds and VLAN interfaces through the fixture: eth0 and eth1 are bond0's
// slaves, eth2.10 a VLAN interface on eth2, eth3 down.
void MakeFixture() {
    testsupport::MakeDirs("/.machine-fixture/net");
    // The text has the shape of /proc/net/dev: two heading lines, then eight receive columns
    // followed by the transmit columns. For eth0 that means 500 bytes and 7 packets received, 600
    // and 8 sent. The lines are out of name order on purpose, so that the sorting is put to the
    // test.
    WriteFile("/.machine-fixture/net/dev",
              "Inter-|   Receive                            |  Transmit\n"
              " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets\n"
              "    lo: 10 1 0 0 0 0 0 0 10 1 0 0 0 0 0 0\n"
              "eth2.10: 5 1 0 0 0 0 0 0 6 2 0 0 0 0 0 0\n"
              "  eth1: 5 1 0 0 0 0 0 0 6 2 0 0 0 0 0 0\n"
              "  eth0: 500 7 0 0 0 0 0 0 600 8 0 0 0 0 0 0\n"
              " bond0: 5 1 0 0 0 0 0 0 6 2 0 0 0 0 0 0\n"
              "  eth2: 5 1 0 0 0 0 0 0 6 2 0 0 0 0 0 0\n"
              "  eth3: 5 1 0 0 0 0 0 0 6 2 0 0 0 0 0 0\n");
    // The flags are the kernel's IFF_ bits. 0x1043 is up, broadcast, running and multicast; 0x800
    // on top marks a bond's slave (0x1843) and 0x400 its master (0x1443). eth3 with 0x1002 lacks
    // the up bit, and 0x49 has the loopback bit.
    const struct {
        const char *name, *flags, *vlan;
    } ifs[] = {
        {"lo", "0x49", nullptr},      {"eth0", "0x1843", nullptr}, {"eth1", "0x1843", nullptr},
        {"bond0", "0x1443", nullptr}, {"eth2", "0x1043", nullptr}, {"eth2.10", "0x1043", "eth2"},
        {"eth3", "0x1002", nullptr},
    };
    for (const auto &i : ifs) {
        std::string dir = std::string("/.machine-fixture/net/") + i.name;
        testsupport::MakeDirs(dir);
        WriteFile(dir + "/flags", std::string(i.flags) + "\n");
        if (i.vlan != nullptr) WriteFile(dir + "/vlan", std::string(i.vlan) + "\n");
    }
    WriteFile("/.machine-fixture/net/eth0/hwaddr", "00:11:32:aa:bb:cc\n");
    WriteFile("/.machine-fixture/net/eth0/addr", "192.168.1.10\n");
    WriteFile("/.machine-fixture/net/eth0/netmask", "255.255.252.0\n");
    // The VLAN module counts as loaded.
    testsupport::CoverWithTmpfs("/sys/module");
    testsupport::MakeDirs("/sys/module/8021q");
}

TEST(NetInterfaces, BondsAndVlansThroughTheFixture) {
    MakeFixture();
    // Selector 1 gives the underlying devices, slaves included. Selector 2 gives what is built on
    // them: bond0 hides eth0 and eth1, and eth2.10 hides its real device eth2. Selectors 3 and 9
    // give both groups together. lo and the down eth3 appear in none.
    const struct {
        int selector;
        std::vector<std::string> want;
    } cases[] = {
        {1, {"eth0", "eth1", "eth2"}},
        {2, {"bond0", "eth2.10"}},
        {3, {"bond0", "eth0", "eth1", "eth2", "eth2.10"}},
        {9, {"bond0", "eth0", "eth1", "eth2", "eth2.10"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.want, Names(Listing(c.selector))) << c.selector;
        for (const std::string &name : c.want)
            EXPECT_EQ(1, DRAVNetIsDevTypeMatch(name.c_str(), c.selector)) << name;
    }
    auto got = Listing(1);
    const unsigned char mac[6] = {0x00, 0x11, 0x32, 0xaa, 0xbb, 0xcc};
    EXPECT_EQ(0, memcmp(mac, got["eth0"].hwAddr, 6));
    EXPECT_STREQ("192.168.1.10", got["eth0"].szAddr);
    EXPECT_STREQ("255.255.252.0", got["eth0"].szNetmask);
    EXPECT_EQ(2, got["eth0"].linkState);
    EXPECT_EQ(0x1843, got["eth0"].flags);
    // Counting without an array keeps the real devices of the VLAN interfaces.
    EXPECT_EQ(3, QLIBNetGetInterfaceInfo(nullptr, 32, 2));
    // Forgotten state is made afresh by the next listing.
    drav::net::ResetState();
    EXPECT_EQ(cases[1].want, Names(Listing(2)));

    // The counters come from the fixture's text too, in name order.
    DRAV_NET_STAT stats[8];
    // All seven lines count here, including lo and the down eth3, which the interface listing
    // leaves out.
    ASSERT_EQ(7, DRAVNetStatGetAll(stats, 8));
    EXPECT_STREQ("bond0", stats[0].szName);
    EXPECT_STREQ("eth0", stats[1].szName);
    EXPECT_EQ(500, stats[1].rxBytes);
    EXPECT_EQ(7, stats[1].rxPackets);
    EXPECT_EQ(600, stats[1].txBytes);
    EXPECT_EQ(8, stats[1].txPackets);

    // More real devices noted than interfaces listed: 0x0D00, the count kept.
    WriteFile("/.machine-fixture/net/dev",
              "h1\nh2\neth9.1: 1 1 0 0 0 0 0 0 1 1\n"
              "eth9.2: 1 1 0 0 0 0 0 0 1 1\n");
    // Both VLAN interfaces are down, so nothing is listed, yet each names eth9 as its real device.
    // That makes the noted devices outnumber the listed interfaces, and the call returns 0 with
    // the error code set, not -1.
    for (const char *name : {"eth9.1", "eth9.2"}) {
        std::string dir = std::string("/.machine-fixture/net/") + name;
        testsupport::MakeDirs(dir);
        WriteFile(dir + "/flags", "0x1002\n");
        WriteFile(dir + "/vlan", "eth9\n");
    }
    DRAV_NET_IF_INFO info[4];
    QLIBCErrSet(0);
    EXPECT_EQ(0, QLIBNetGetInterfaceInfo(info, 4, 2));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    // Lines without counters pass; a file without interfaces fails the listing.
    WriteFile("/.machine-fixture/net/dev", "h1\nh2\nnot a line\neth9.1: x\n");
    EXPECT_EQ(-1, QLIBNetGetInterfaceInfo(info, 4, 3));
}

TEST(NetInterfaces, HeartbeatInterfaceWhileHARuns) {
    MakeFixture();
    // The two settings and the stub library at its expected path are put in place before the first
    // listing, so that it can ask for the heartbeat interface.
    Appliance().Defaults({{"support_ha", "yes"}}).Info({{"runha", "yes"}});
    WriteFile("/usr/drav/dravha/lib/libdravha.so", ReadFile(DRAVHA_STUB), 0755);
    WriteFile("/tmp/dravha_stub.state", "HAGetHeartbeatIF=eth2\n");
    // eth2 is the heartbeat interface and drops out of selector 3. Selectors 7 and 5 keep it: 7
    // gives what 3 gives without HA, and 5 what 1 gives.
    EXPECT_EQ((std::vector<std::string>{"bond0", "eth0", "eth1", "eth2.10"}), Names(Listing(3)));
    EXPECT_EQ((std::vector<std::string>{"bond0", "eth0", "eth1", "eth2", "eth2.10"}),
              Names(Listing(7)));
    EXPECT_EQ((std::vector<std::string>{"eth0", "eth1", "eth2"}), Names(Listing(5)));
    // Without an answer the listing goes on with every interface.
    WriteFile("/tmp/dravha_stub.state", "");
    testsupport::LogCapture log;
    EXPECT_EQ(5u, Listing(3).size());
    EXPECT_TRUE(log.Has(".*Failed to get heartbeat interface\\."));
}

}  // namespace
