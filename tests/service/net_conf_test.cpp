// The address texts, the resolver file brought in line with the DNS mode (the
// PPPoE connection and the DHCP client as fake processes, the daemons that
// read the servers as fake processes that note their hang-ups), the interface
// files of the bridge roles and the DHCP server's files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/child.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/processes.h"

using testsupport::Appliance;
using testsupport::Exists;
using testsupport::FakeProcess;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Callers build these records themselves: their layout is the interface.
static_assert(offsetof(DRAV_NET_IP_CONF, szIP) == 30 && offsetof(DRAV_NET_IP_CONF, szMask) == 50);
// A field added or resized ahead of these would move them and stop the build here. For example,
// szIf starts at 4 and takes 16 bytes, so szPartner starts at 20.
static_assert(offsetof(DRAV_NET_BRIDGE_CONF, szIf) == 4 &&
              offsetof(DRAV_NET_BRIDGE_CONF, szPartner) == 20);
// The offsets are spread from the start of the record to szTag near its end, so a changed size in
// between, such as that of the long search list, shows up in a later offset.
static_assert(offsetof(DRAV_DHCP_SERVER_CONF, leaseTime) == 8 &&
              offsetof(DRAV_DHCP_SERVER_CONF, szIf) == 52 &&
              offsetof(DRAV_DHCP_SERVER_CONF, szDNS1) == 4164 &&
              offsetof(DRAV_DHCP_SERVER_CONF, szGateway) == 4224 &&
              offsetof(DRAV_DHCP_SERVER_CONF, szTag) == 8340);
// The hardware address takes the six bytes from 16 to 21, and the text address follows directly at
// 22 without padding.
static_assert(offsetof(DRAV_NET_IF_INFO, hwAddr) == 16 &&
              offsetof(DRAV_NET_IF_INFO, szAddr) == 22 &&
              offsetof(DRAV_NET_IF_INFO, linkState) == 92 &&
              offsetof(DRAV_NET_IF_INFO, szNetmask) == 112);

// One table drives three functions over the same text. The split reports numbers without judging
// their range, so 256 and -2 come out as parts; the address and mask checks are what refuse them.
TEST(NetAddress, Texts) {
    // 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits, turning the text into the valid
    // address 1.0.0.1. It has to come out as the largest int, which the address check refuses.
    const int kMax = INT_MAX;
    // Parts are read as C numbers: 010 is 8, 0377 is 255 and 0x80 is 128. As an address, a text
    // needs a first part from 1 to 223 other than 127, as the rows on both sides of these limits
    // show.
    const struct {
        const char *text;
        // On a malformed text this counts the parts read before the bad one: "1.2.x.4" gives 2.
        // "1.2.3." gives 3 with no error code from the split or from the address check, though it
        // is no address.
        int n = 0;  // DRAVNetIPSplit
        std::vector<int> parts = {};
        int splitCode = 0;
        int isAddr = 0;
        int addrCode = 0;
        int isMask = 0;
        const char *maskAfter;  // the text after DRAVNetIsIPMask
        int maskCode = 0;
    } cases[] = {
        {.text = "10.0.0.1",
         .n = 4,
         .parts = {10, 0, 0, 1},
         .isAddr = 1,
         .maskAfter = "10.0.0.1",
         .maskCode = 0x1000},
        {.text = "127.0.0.1",
         .n = 4,
         .parts = {127, 0, 0, 1},
         .addrCode = 0x1000,
         .maskAfter = "127.0.0.1",
         .maskCode = 0x1000},
        {.text = "0.1.2.3",
         .n = 4,
         .parts = {0, 1, 2, 3},
         .addrCode = 0x1000,
         .maskAfter = "0.1.2.3",
         .maskCode = 0x1000},
        {.text = "224.0.0.1",
         .n = 4,
         .parts = {224, 0, 0, 1},
         .addrCode = 0x1000,
         .maskAfter = "224.0.0.1",
         .maskCode = 0x1000},
        {.text = "223.255.255.255",
         .n = 4,
         .parts = {223, 255, 255, 255},
         .isAddr = 1,
         .maskAfter = "223.255.255.255",
         .maskCode = 0x1000},
        {.text = "10.0.0.256",
         .n = 4,
         .parts = {10, 0, 0, 256},
         .addrCode = 0x1000,
         .maskAfter = "10.0.0.256",
         .maskCode = 0x1000},
        {.text = "010.0.0.1",
         .n = 4,
         .parts = {8, 0, 0, 1},
         .isAddr = 1,
         .maskAfter = "010.0.0.1",
         .maskCode = 0x1000},
        {.text = "1.-2.3.4",
         .n = 4,
         .parts = {1, -2, 3, 4},
         .addrCode = 0x1000,
         .maskAfter = "1.-2.3.4",
         .maskCode = 0x1000},
        // Beyond an int: no number that wraps into range.
        {.text = "4294967297.0.0.1",
         .n = 4,
         .parts = {kMax, 0, 0, 1},
         .addrCode = 0x1000,
         .maskAfter = "4294967297.0.0.1",
         .maskCode = 0x1000},
        {.text = "255.255.255.0",
         .n = 4,
         .parts = {255, 255, 255, 0},
         .addrCode = 0x1000,
         .isMask = 1,
         .maskAfter = "255.255.255.0"},
        {.text = "255.255.255.255",
         .n = 4,
         .parts = {255, 255, 255, 255},
         .addrCode = 0x1000,
         .isMask = 1,
         .maskAfter = "255.255.255.255"},
        {.text = "0xff.0xff.0.0",
         .n = 4,
         .parts = {255, 255, 0, 0},
         .addrCode = 0x1000,
         .isMask = 1,
         .maskAfter = "255.255.0.0"},
        {.text = " 0377.255.0x80.0",
         .n = 4,
         .parts = {255, 255, 128, 0},
         .addrCode = 0x1000,
         .isMask = 1,
         .maskAfter = "255.255.128.0"},
        {.text = "255.0.255.0",
         .n = 4,
         .parts = {255, 0, 255, 0},
         .addrCode = 0x1000,
         .maskAfter = "255.0.255.0",
         .maskCode = 0x1000},
        {.text = "0.0.0.0",
         .n = 4,
         .parts = {0, 0, 0, 0},
         .addrCode = 0x1000,
         .maskAfter = "0.0.0.0",
         .maskCode = 0x1000},
        {.text = "1.2.3.", .n = 3, .parts = {1, 2, 3}, .maskAfter = "1.2.3.", .maskCode = 0x1000},
        {.text = "1..2.3.4",
         .splitCode = 0x1000,
         .addrCode = 0x1000,
         .maskAfter = "1..2.3.4",
         .maskCode = 0x1000},
        {.text = "1.2.x.4",
         .n = 2,
         .parts = {1, 2},
         .splitCode = 0x1000,
         .addrCode = 0x1000,
         .maskAfter = "1.2.x.4",
         .maskCode = 0x1000},
        {.text = "1.2.3.4.5",
         .n = 3,
         .parts = {1, 2, 3},
         .splitCode = 0x1000,
         .addrCode = 0x1000,
         .maskAfter = "1.2.3.4.5",
         .maskCode = 0x1000},
        {.text = "1.2.3.4 ",
         .n = 3,
         .parts = {1, 2, 3},
         .splitCode = 0x1000,
         .addrCode = 0x1000,
         .maskAfter = "1.2.3.4 ",
         .maskCode = 0x1000},
        // A part without a digit is missing.
        {.text = ".1.2.3",
         .splitCode = 0x1000,
         .addrCode = 0x1000,
         .maskAfter = ".1.2.3",
         .maskCode = 0x1000},
        {.text = "", .splitCode = 0x1000, .addrCode = 0x1000, .maskAfter = "", .maskCode = 0x1000},
        // Only the first 31 characters are read: the last "5" is cut off.
        {.text = "10.0.0.0000000000000000000000005",
         .n = 4,
         .parts = {10, 0, 0, 0},
         .isAddr = 1,
         .maskAfter = "10.0.0.0000000000000000000000005",
         .maskCode = 0x1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -7, so a part that is counted but was never written fails the comparison
        // below.
        int parts[4] = {-7, -7, -7, -7};
        // The code is cleared before each of the three calls, so that one call's error is not
        // taken for the next one's and an accepted text can be seen to leave it at 0.
        QLIBCErrSet(0);
        EXPECT_EQ(c.n, DRAVNetIPSplit(c.text, parts));
        EXPECT_EQ(c.splitCode, QLIBCErrGet());
        EXPECT_EQ(c.parts, std::vector<int>(parts, parts + c.n));
        QLIBCErrSet(0);
        EXPECT_EQ(c.isAddr, DRAVNetIsIPAddr(c.text));
        EXPECT_EQ(c.addrCode, QLIBCErrGet());
        // The mask check writes into its argument, so it gets a copy in a buffer and not the
        // string literal of the row.
        char mask[64];
        strcpy(mask, c.text);
        QLIBCErrSet(0);
        EXPECT_EQ(c.isMask, DRAVNetIsIPMask(mask));
        EXPECT_STREQ(c.maskAfter, mask);
        EXPECT_EQ(c.maskCode, QLIBCErrGet());
    }
    int parts[4];
    EXPECT_EQ(0, DRAVNetIPSplit(nullptr, parts));
    EXPECT_EQ(0, DRAVNetIPSplit("1.2.3.4", nullptr));
    EXPECT_EQ(0, DRAVNetIsIPAddr(nullptr));
    EXPECT_EQ(0, DRAVNetIsIPMask(nullptr));
    EXPECT_EQ(0, DRAVNetMaskLenGet(nullptr));

    const struct {
        std::vector<int> parts;
        int len;
    } masks[] = {
        {{255, 255, 255, 0}, 24}, {{255, 255, 255, 255}, 32}, {{128, 0, 0, 0}, 1},
        {{255, 255, 254, 0}, 23}, {{0, 0, 0, 0}, 0},          {{255, 0, 255, 0}, 0},
        {{256, 0, 0, 0}, 0},      {{-1, 0, 0, 0}, 0},         {{255, 255, 255, 1}, 0},
    };
    for (const auto &m : masks) {
        QLIBCErrSet(0);
        EXPECT_EQ(m.len, DRAVNetMaskLenGet(m.parts.data())) << m.parts[0] << "." << m.parts[1];
        EXPECT_EQ(m.len > 0 ? 0 : 0x1000, QLIBCErrGet());
    }

    // 2 and 10 are AF_INET and AF_INET6 on Linux. The whole text must be an address: a trailing
    // blank or a missing part gives 0, and an IPv4 address in IPv6 notation counts as IPv6.
    const struct {
        const char *text;
        int family;
    } families[] = {{"10.0.0.1", 2}, {"fd00::1", 10}, {"::ffff:1.2.3.4", 10}, {"1.2.3", 0},
                    {"x", 0},        {"", 0},         {"10.0.0.1 ", 0}};
    for (const auto &f : families) EXPECT_EQ(f.family, DRAVNetIPFamilyGet(f.text)) << f.text;
    EXPECT_EQ(0, DRAVNetIPFamilyGet(nullptr));
}

// The resolver file in use. The three files after it are the possible sources, one for each way of
// getting servers.
constexpr const char *kResolv = "/etc/resolv.conf";
// Handed over for one update: the tests expect it to be gone afterwards, whether the update
// changed anything, had no use for it or failed.
constexpr const char *kStatic = "/etc/resolv.conf.static";
constexpr const char *kPppoe = "/etc/ppp/resolv.conf.pppoe";
constexpr const char *kDhcp = "/etc/dhcpc/resolv.conf";
// Must not be left behind by an update, neither a successful one nor one whose copy failed.
constexpr const char *kPrevious = "/etc/resolv.conf.update";

// The mode as stored in the information file, or "" when the key is missing or empty.
std::string DnsMode() {
    char v[16] = "";
    return QLIBCFileGetKeyValue("/etc/dravinfo.conf", "dns_mode", v, sizeof(v), 0) > 0 ? v : "";
}

constexpr const char *kRelayScript = "/usr/drav/etc/rc.d/S13dravrelayd.sh";

// The daemons that an applied list reloads: the DDNS daemon by its pid file,
// the relay daemon through its start script.
struct Daemons {
    // The member ddnsd is constructed before this body runs, so its process already exists when
    // its number is written to the pid file.
    Daemons() : ddnsd("/usr/drav/sbin/ddnsd") {
        WriteFile("/var/run/ddnsd.pid", std::to_string(ddnsd.Pid()) + "\n");
        Appliance().StandIn(kRelayScript);
    }
    // The relay daemon's reloads so far.
    static int RelayReloads() {
        // A running total over the call log, which the DNS tests do not clear in between; it can
        // therefore be compared with the daemon's own total of hang-ups. Only a call with exactly
        // the script and "hup" counts.
        int n = 0;
        for (const auto &call : Appliance::Calls())
            if (call == std::vector<std::string>{kRelayScript, "hup"}) ++n;
        return n;
    }
    // Stops with the struct, so a test has to keep its Daemons object for as long as it sends
    // reloads.
    FakeProcess ddnsd;
};

// The hang-ups the daemon has noted, once it has noted want of them (or after
// a few seconds): a second hang-up sent while it still handles one would merge.
int HangupsReaching(const FakeProcess &p, int want) {
    int got = p.Hangups();
    // Stops at the first reading that reaches want, or after 60 more tries. A count above want is
    // returned as it is, so the caller's comparison also catches a surplus hang-up.
    for (int i = 0; i < 60 && got < want; ++i) got = p.Hangups();
    return got;
}

// The fake connections write no lists themselves; the tests put them into these two folders, which
// have to exist first.
void SetUpDns() {
    testsupport::InstallSandboxPs();
    testsupport::MakeDirs("/etc/ppp");
    testsupport::MakeDirs("/etc/dhcpc");
}

// Runs all 64 combinations of connection, client, mode, static file and equal content. The source
// that wins is static in static mode, else the PPPoE list, else the DHCP list, and the daemons are
// told only when the resolver file really changes.
TEST(NetDNS, UpdateByModeAndSource) {
    SetUpDns();
    Daemons daemons;
    // The expected total over all combinations so far, since neither the daemon's count nor the
    // call log starts again at 0.
    int hangups = 0;
    // The processes belong to the outer loops, so they are started once for a whole group of
    // combinations: the PPPoE one once and the DHCP client twice.
    for (bool pppoe : {false, true}) {
        std::unique_ptr<FakeProcess> connect;
        if (pppoe) connect = std::make_unique<FakeProcess>("/usr/sbin/adsl-connect");
        for (bool dhcpcd : {false, true}) {
            std::unique_ptr<FakeProcess> client;
            if (dhcpcd) client = std::make_unique<FakeProcess>("/sbin/dhcpcd");
            // "STATIC" must work like "static" when read from the file. The empty string stands
            // for a missing key, which acts like "auto".
            for (const char *mode : {"static", "STATIC", "auto", ""}) {
                for (bool staticFile : {false, true}) {
                    for (bool same : {false, true}) {
                        SCOPED_TRACE(std::string("mode=") + mode + (staticFile ? " static" : "") +
                                     (pppoe ? " pppoe" : "") + (dhcpcd ? " dhcpcd" : "") +
                                     (same ? " same" : ""));
                        // PPPoE is enabled in all combinations, so it is the running process that
                        // decides whether its list is used.
                        testsupport::KeyValues info = {{"pppoe_enable", "yes"}};
                        if (mode[0] != '\0') info.push_back({"dns_mode", mode});
                        Appliance().Info(info);
                        // Each source names a different address, and the resolver file starts with
                        // yet another, so the content alone tells which list was taken.
                        WriteFile(kPppoe, "nameserver\t10.0.0.2\n");
                        WriteFile(kDhcp, "nameserver\t10.0.0.3\n");
                        (void)unlink(kStatic);
                        if (staticFile) WriteFile(kStatic, "nameserver\t10.0.0.1\n");
                        bool isStatic = strcasecmp(mode, "static") == 0;
                        // Static mode without its file has no source at all: it must not fall back
                        // to the PPPoE or DHCP list, even when those processes run.
                        const char *source = isStatic ? (staticFile ? kStatic : nullptr)
                                             : pppoe  ? kPppoe
                                             : dhcpcd ? kDhcp
                                                      : nullptr;
                        // Read before the update, because the update removes the static list.
                        // Without a source the resolver file must keep 10.9.9.9.
                        const std::string want =
                            source != nullptr ? ReadFile(source) : "nameserver\t10.9.9.9\n";
                        // The mode 0600 is a marker. A file that was rewritten comes out as 0644,
                        // so a file with the right content but still 0600 shows that it was left
                        // alone.
                        WriteFile(kResolv, same ? want : "nameserver\t10.9.9.9\n", 0600);
                        bool changes = source != nullptr && !same;

                        EXPECT_EQ(0, DRAVNetDNSUpdate());
                        EXPECT_EQ(want, ReadFile(kResolv));
                        struct stat st;
                        ASSERT_EQ(0, stat(kResolv, &st));
                        EXPECT_EQ(changes ? 0644u : 0600u, st.st_mode & 07777);
                        EXPECT_FALSE(Exists(kStatic));
                        EXPECT_FALSE(Exists(kPrevious));
                        // A DHCP list without its client goes, in auto mode only.
                        EXPECT_EQ(isStatic || pppoe || dhcpcd, Exists(kDhcp));
                        EXPECT_TRUE(Exists(kPppoe));
                        if (changes) ++hangups;
                        // Waiting for the total here keeps a hang-up of this combination from
                        // merging with one sent in the next.
                        EXPECT_EQ(hangups, HangupsReaching(daemons.ddnsd, hangups));
                        EXPECT_EQ(hangups, Daemons::RelayReloads());
                    }
                }
            }
        }
    }
}

// When the copy fails, the old servers have to stay in use, the two helper files have to go, and
// no daemon may be told to reload.
TEST(NetDNS, FailedCopyKeepsTheResolverFile) {
    SetUpDns();
    Daemons daemons;
    Appliance().Info({{"dns_mode", "static"}});
    WriteFile(kResolv, "nameserver\t10.9.9.9\n");
    // A list that is a link is never copied through it: the copy fails.
    WriteFile("/etc/resolv.conf.elsewhere", "nameserver\t10.0.0.1\n");
    // The link leads to a readable list with a valid server, so the failure comes from its being a
    // link and not from a missing target.
    testsupport::PlantLink("/etc/resolv.conf.elsewhere", kStatic);
    testsupport::LogCapture log;
    EXPECT_EQ(-1, DRAVNetDNSUpdate());
    EXPECT_EQ(0x3B00, QLIBCErrGet());
    EXPECT_EQ("nameserver\t10.9.9.9\n", ReadFile(kResolv));
    EXPECT_FALSE(Exists(kPrevious));
    EXPECT_FALSE(Exists(kStatic));
    // The word "form" is spelled as in the logged message; the pattern has to follow it.
    EXPECT_TRUE(log.Has(".*copy /etc/resolv.conf form /etc/resolv.conf.static failed: .*"));
    EXPECT_EQ(0, daemons.ddnsd.Hangups());
    EXPECT_EQ(0, Daemons::RelayReloads());
}

// Held by another open of the lock file: the update fails after its 5 seconds
// and changes nothing.
TEST(NetDNS, LockHeldElsewhere) {
    SetUpDns();
    Daemons daemons;
    Appliance().Info({{"dns_mode", "static"}});
    WriteFile(kResolv, "nameserver\t10.9.9.9\n");
    WriteFile(kStatic, "nameserver\t10.0.0.1\n");
    testsupport::MakeDirs("/tmp/lock");
    // Closing on exec keeps the descriptor, and with it the lock, out of programs that the update
    // may run while the test holds it.
    int fd = open("/tmp/lock/lock_host", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // A lock from flock belongs to the open file and not to the process, so the update's own open
    // of the same file conflicts with this one although both happen in one process.
    ASSERT_EQ(0, flock(fd, LOCK_EX));
    testsupport::LogCapture log;
    EXPECT_EQ(-1, DRAVNetDNSUpdate());
    EXPECT_TRUE(log.Has(".*QLIBCFileLock failed\\.\\[0x0400 .*:\\d+\\]"));
    EXPECT_EQ("nameserver\t10.9.9.9\n", ReadFile(kResolv));
    // The static list is removed even though it was not applied, so a caller that wants to try
    // again has to write it once more.
    EXPECT_FALSE(Exists(kStatic));
    EXPECT_EQ(0, daemons.ddnsd.Hangups());
    EXPECT_EQ(0, Daemons::RelayReloads());
    close(fd);
}

// Setting servers also switches the mode to static and applies the list in one call. The checks of
// refused input come first, while the mode is still "auto", so a switch made too early would show.
TEST(NetDNS, StaticServers) {
    SetUpDns();
    Appliance().Info({{"dns_mode", "auto"}});
    WriteFile(kResolv, "nameserver\t10.9.9.9\n");
    // Refused: nothing written, the mode as it was.
    for (const char *bad : {"", "x", "1.2.3", "10.0.0.1\nnameserver 6.6.6.6", "fd00::1 "}) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVNetDNSSet(bad)) << bad;
        EXPECT_EQ(0x0D00, QLIBCErrGet()) << bad;
    }
    EXPECT_EQ(-1, DRAVNetDNSSet(nullptr));
    EXPECT_EQ("auto", DnsMode());
    EXPECT_EQ("nameserver\t10.9.9.9\n", ReadFile(kResolv));
    EXPECT_FALSE(Exists(kStatic));

    EXPECT_EQ(0, DRAVNetDNSSet("fd00::53"));
    EXPECT_EQ("static", DnsMode());
    EXPECT_EQ("nameserver\tfd00::53\n", ReadFile(kResolv));
    EXPECT_FALSE(Exists(kStatic));

    QLIBSZLIST *list = QLIBCSzListAlloc(512);
    // Both address families are mixed on purpose: the file has to list the servers in the order in
    // which they were pushed.
    for (const char *server : {"10.0.0.1", "2001:db8::1", "10.0.0.2"})
        ASSERT_GE(QLIBCSzListPush(&list, server), 0);
    EXPECT_EQ(0, DRAVNetDNSListSet(list));
    EXPECT_EQ("nameserver\t10.0.0.1\nnameserver\t2001:db8::1\nnameserver\t10.0.0.2\n",
              ReadFile(kResolv));
    // One bad item refuses the whole list.
    ASSERT_GE(QLIBCSzListPush(&list, "bad"), 0);
    // The list now holds three good servers and one bad one. The resolver file is compared at the
    // end of these refusals and must still show the earlier three.
    EXPECT_EQ(-1, DRAVNetDNSListSet(list));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    QLIBCSzListFree(list);
    // An empty list is refused like a null one, so the servers cannot be cleared by this call.
    list = QLIBCSzListAlloc(512);
    EXPECT_EQ(-1, DRAVNetDNSListSet(list));
    QLIBCSzListFree(list);
    EXPECT_EQ(-1, DRAVNetDNSListSet(nullptr));
    EXPECT_EQ("nameserver\t10.0.0.1\nnameserver\t2001:db8::1\nnameserver\t10.0.0.2\n",
              ReadFile(kResolv));

    testsupport::LogCapture log;
    EXPECT_EQ(-1, DRAVNetDNSModeSet(nullptr));
    // The misspelled word is part of the logged message, as is the expanded null pointer from the
    // failed condition.
    EXPECT_TRUE(log.Has(".*Invaild Argument \\(\\(\\(void \\*\\)0\\) != szMode\\)=\\[0\\]"));
    // The setter takes the exact lower-case words, stricter than the update, which treats a stored
    // "STATIC" as static.
    for (const char *bad : {"Static", "AUTO", "", "dhcp"}) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVNetDNSModeSet(bad)) << bad;
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
    EXPECT_EQ("static", DnsMode());
    // Auto mode with the DHCP client running takes its list.
    FakeProcess client("/sbin/dhcpcd");
    WriteFile(kDhcp, "nameserver\t10.0.0.3\n");
    // The new mode takes effect at once: the call stores it and also brings the resolver file in
    // line, with no separate update.
    EXPECT_EQ(0, DRAVNetDNSModeSet("auto"));
    EXPECT_EQ("auto", DnsMode());
    EXPECT_EQ("nameserver\t10.0.0.3\n", ReadFile(kResolv));
}

constexpr const char *kScripts = "/etc/sysconfig/network-scripts";

// Builds a bridge record with all unused bytes zero. A name shorter than its field ends in a zero;
// one that fills the field has no end.
DRAV_NET_BRIDGE_CONF Bridge(int type, const char *szIf, const char *szPartner) {
    DRAV_NET_BRIDGE_CONF b;
    memset(&b, 0, sizeof(b));
    b.type = type;
    strncpy(b.szIf, szIf, sizeof(b.szIf));
    strncpy(b.szPartner, szPartner, sizeof(b.szPartner));
    return b;
}

DRAV_NET_IP_CONF Ip(int blStatic, int onBoot, const char *szIP, const char *szMask) {
    DRAV_NET_IP_CONF ip;
    memset(&ip, 0x5a, sizeof(ip));  // the unused field is never read
    ip.blStatic = blStatic;
    ip.blOnBoot = onBoot;
    // strncpy fills the rest of the field with zeros, so behind the text none of the 0x5a bytes
    // remain.
    strncpy(ip.szIP, szIP, sizeof(ip.szIP));
    strncpy(ip.szMask, szMask, sizeof(ip.szMask));
    return ip;
}

// Covers the four roles with and without an address record, on an old file and on none. Type 1 is
// a plain interface, 2 a bridge with a primary, 3 the same with LOCAL_LAN, and 4 a member of the
// bridge named as partner.
TEST(NetBridge, InterfaceFiles) {
    testsupport::MakeDirs(kScripts);
    // Holds keys of all the roles at once, so each type has something to remove, and MTU, which no
    // type sets and which must survive.
    const std::string old =
        "DEVICE=gbr\nTYPE=Ethernet\nPRIMARY=eth9\nBRIDGE=br9\nLOCAL_LAN=no\n"
        "ONBOOT=no\nBOOTPROTO=dhcp\nIPADDR=1.1.1.1\nNETMASK=255.0.0.0\nMTU=1500\n";
    const DRAV_NET_IP_CONF fixed = Ip(1, 1, "192.168.3.1", "255.255.255.0");
    // Without a static address the two address lines must go from an old file and must not appear
    // in a new one.
    const DRAV_NET_IP_CONF dhcp = Ip(0, 0, "", "");
    // In an old file the keys that apply are changed in place and the others of the roles dropped.
    // For type 4 with no address record, TYPE, PRIMARY and LOCAL_LAN go, BRIDGE=br9 becomes
    // BRIDGE=br0, and the address lines stay. In a new file the keys stand in the order in which
    // they are added, which is why the same role gives two different orders.
    const struct {
        int type;
        const DRAV_NET_IP_CONF *ip;
        bool existing;
        const char *want;
    } cases[] = {
        {1, nullptr, true,
         "DEVICE=gbr\n"
         "ONBOOT=no\n"
         "BOOTPROTO=dhcp\n"
         "IPADDR=1.1.1.1\n"
         "NETMASK=255.0.0.0\n"
         "MTU=1500\n"},
        {1, nullptr, false, "DEVICE=gbr\n"},
        {2, nullptr, true,
         "DEVICE=gbr\n"
         "TYPE=bridge\n"
         "PRIMARY=gwlan\n"
         "ONBOOT=no\n"
         "BOOTPROTO=dhcp\n"
         "IPADDR=1.1.1.1\n"
         "NETMASK=255.0.0.0\n"
         "MTU=1500\n"},
        {2, nullptr, false,
         "DEVICE=gbr\n"
         "PRIMARY=gwlan\n"
         "TYPE=bridge\n"},
        {3, nullptr, true,
         "DEVICE=gbr\n"
         "TYPE=bridge\n"
         "PRIMARY=gwlan\n"
         "LOCAL_LAN=yes\n"
         "ONBOOT=no\n"
         "BOOTPROTO=dhcp\n"
         "IPADDR=1.1.1.1\n"
         "NETMASK=255.0.0.0\n"
         "MTU=1500\n"},
        {3, nullptr, false,
         "DEVICE=gbr\n"
         "PRIMARY=gwlan\n"
         "TYPE=bridge\n"
         "LOCAL_LAN=yes\n"},
        {4, nullptr, true,
         "DEVICE=gbr\n"
         "BRIDGE=br0\n"
         "ONBOOT=no\n"
         "BOOTPROTO=dhcp\n"
         "IPADDR=1.1.1.1\n"
         "NETMASK=255.0.0.0\n"
         "MTU=1500\n"},
        {4, nullptr, false,
         "DEVICE=gbr\n"
         "BRIDGE=br0\n"},
        {1, &fixed, true,
         "DEVICE=gbr\n"
         "ONBOOT=yes\n"
         "BOOTPROTO=static\n"
         "IPADDR=192.168.3.1\n"
         "NETMASK=255.255.255.0\n"
         "MTU=1500\n"},
        {1, &fixed, false,
         "DEVICE=gbr\n"
         "IPADDR=192.168.3.1\n"
         "BOOTPROTO=static\n"
         "NETMASK=255.255.255.0\n"
         "ONBOOT=yes\n"},
        {2, &dhcp, true,
         "DEVICE=gbr\n"
         "TYPE=bridge\n"
         "PRIMARY=gwlan\n"
         "ONBOOT=no\n"
         "BOOTPROTO=dhcp\n"
         "MTU=1500\n"},
        {2, &dhcp, false,
         "DEVICE=gbr\n"
         "PRIMARY=gwlan\n"
         "TYPE=bridge\n"
         "BOOTPROTO=dhcp\n"
         "ONBOOT=no\n"},
        {3, &fixed, true,
         "DEVICE=gbr\n"
         "TYPE=bridge\n"
         "PRIMARY=gwlan\n"
         "LOCAL_LAN=yes\n"
         "ONBOOT=yes\n"
         "BOOTPROTO=static\n"
         "IPADDR=192.168.3.1\n"
         "NETMASK=255.255.255.0\n"
         "MTU=1500\n"},
        {3, &dhcp, false,
         "DEVICE=gbr\n"
         "PRIMARY=gwlan\n"
         "TYPE=bridge\n"
         "LOCAL_LAN=yes\n"
         "BOOTPROTO=dhcp\n"
         "ONBOOT=no\n"},
        {4, &dhcp, true,
         "DEVICE=gbr\n"
         "BRIDGE=br0\n"
         "ONBOOT=no\n"
         "BOOTPROTO=dhcp\n"
         "MTU=1500\n"},
        {4, &fixed, false,
         "DEVICE=gbr\n"
         "BRIDGE=br0\n"
         "IPADDR=192.168.3.1\n"
         "BOOTPROTO=static\n"
         "NETMASK=255.255.255.0\n"
         "ONBOOT=yes\n"},
    };
    const std::string file = std::string(kScripts) + "/ifcfg-gbr";
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) +
                     (c.ip == &fixed ? " static"
                      : c.ip         ? " dhcp"
                                     : "") +
                     (c.existing ? " existing" : ""));
        (void)unlink(file.c_str());
        (void)unlink((file + ".saved").c_str());
        // Both the file and its saved copy were removed just before, so a copy found afterwards
        // belongs to this row.
        if (c.existing) WriteFile(file, old);
        // Type 1 is given the partner "gwlan" as well, and its expected texts show that the name
        // must not get into the file.
        DRAV_NET_BRIDGE_CONF b = Bridge(c.type, "gbr", c.type == 4 ? "br0" : "gwlan");
        EXPECT_EQ(0, DRAVNetBridgeConfSet(c.ip, &b));
        EXPECT_EQ(c.want, ReadFile(file));
        // A saved copy is made only when there was something to save, and it must hold the old
        // text unchanged.
        EXPECT_EQ(c.existing, Exists(file + ".saved"));
        if (c.existing) {
            EXPECT_EQ(old, ReadFile(file + ".saved"));
        }
    }
}

// Names that are no single interface name and values with a line break or
// another control byte: nothing written, nothing run.
TEST(NetBridge, RefusedNamesAndValues) {
    testsupport::MakeDirs(kScripts);
    const std::string eth0 = std::string(kScripts) + "/ifcfg-eth0";
    WriteFile(eth0, "DEVICE=eth0\n");
    const DRAV_NET_IP_CONF fixed = Ip(1, 1, "10.0.0.1", "255.0.0.0");
    // Written as it stands, this address would add a line X=1 of its own to the interface file.
    const DRAV_NET_IP_CONF badIP = Ip(1, 1, "10.0.0.1\nX=1", "255.0.0.0");
    const DRAV_NET_IP_CONF badMask = Ip(1, 1, "10.0.0.1", "255.0.0.0\t");
    DRAV_NET_BRIDGE_CONF full = Bridge(1, "eth0", "");
    memset(full.szIf, 'a', sizeof(full.szIf));  // no end in the field
    // The partner is judged for the types that use it: 2 and 3 for PRIMARY, where an empty name is
    // refused too, and 4 for BRIDGE. The last two rows have good names, so the refusal must come
    // from the address record.
    const struct {
        DRAV_NET_BRIDGE_CONF bridge;
        const DRAV_NET_IP_CONF *ip;
    } cases[] = {
        {Bridge(1, "../eth0", ""), nullptr},
        {Bridge(1, "a/b", ""), nullptr},
        {Bridge(1, "", ""), nullptr},
        {Bridge(1, ".", ""), nullptr},
        {Bridge(1, "..", ""), nullptr},
        {Bridge(1, "eth0\n", ""), nullptr},
        {Bridge(1, "eth 0", ""), nullptr},
        {full, nullptr},
        {Bridge(2, "eth0", "../x"), nullptr},
        {Bridge(3, "eth0", ""), nullptr},
        {Bridge(4, "eth0", "br0\nX=1"), nullptr},
        {Bridge(1, "eth0", ""), &badIP},
        {Bridge(2, "eth0", "gwlan"), &badMask},
    };
    for (const auto &c : cases) {
        // The record named full has no zero at the end of szIf, so the text for the trace is
        // bounded by the field's 16 bytes.
        SCOPED_TRACE(std::string(c.bridge.szIf, strnlen(c.bridge.szIf, 16)) + " " +
                     std::string(c.bridge.szPartner, strnlen(c.bridge.szPartner, 16)));
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVNetBridgeConfSet(c.ip, &c.bridge));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
        EXPECT_EQ("DEVICE=eth0\n", ReadFile(eth0));
        EXPECT_FALSE(Exists(eth0 + ".saved"));
        // The existing file is unchanged and still the only one in the folder, so no new or
        // temporary file was left under another name.
        EXPECT_EQ((std::vector<std::string>{"ifcfg-eth0"}), testsupport::DirNames(kScripts));
    }
    // A partner that the type does not use is not looked at.
    DRAV_NET_BRIDGE_CONF plain = Bridge(1, "eth0", "../x");
    EXPECT_EQ(0, DRAVNetBridgeConfSet(&fixed, &plain));

    testsupport::LogCapture log;
    EXPECT_EQ(-1, DRAVNetBridgeConfSet(&fixed, nullptr));
    EXPECT_TRUE(log.Has(".*Wrong Parameter\\."));
    // The values just outside the valid types 1 to 4, and a negative one.
    for (int type : {0, 5, -1}) {
        DRAV_NET_BRIDGE_CONF b = Bridge(type, "eth0", "br0");
        EXPECT_EQ(-1, DRAVNetBridgeConfSet(&fixed, &b)) << type;
    }
    EXPECT_TRUE(log.Has(".*Failed to set bridge config with wrong type\\."));
}

// Builds a complete, valid DHCP record around the four texts that the tests vary; tests that need
// other values overwrite the fields afterwards.
DRAV_DHCP_SERVER_CONF Dhcp(const char *szIf, const char *szTag, const char *szSearch,
                           const char *szDNS2) {
    DRAV_DHCP_SERVER_CONF conf;
    DRAV_DHCP_SERVER_CONF *c = &conf;
    memset(c, 0x5a, sizeof(*c));  // the unused fields are never read
    // One day in seconds, which appears as the last part of the dhcp-range line.
    c->leaseTime = 86400;
    // The text and zeros to the field's end (a full field keeps no end).
    auto put = [](char *field, size_t cb, const char *text) {
        memset(field, 0, cb);
        memcpy(field, text, std::min(cb, strlen(text)));
    };
    put(c->szRangeStart, sizeof(c->szRangeStart), "192.168.50.100");
    put(c->szRangeEnd, sizeof(c->szRangeEnd), "192.168.50.200");
    put(c->szIf, sizeof(c->szIf), szIf);
    put(c->szDomainSearch, sizeof(c->szDomainSearch), szSearch);
    put(c->szDNS1, sizeof(c->szDNS1), "192.168.50.1");
    put(c->szDNS2, sizeof(c->szDNS2), szDNS2);
    put(c->szNetmask, sizeof(c->szNetmask), "255.255.255.0");
    put(c->szGateway, sizeof(c->szGateway), "192.168.50.254");
    put(c->szTag, sizeof(c->szTag), szTag);
    return conf;
}

// The two ways to store a record differ when the server is switched off: DRAVNetDHCPServerConfSet
// then writes just the switch, while DRAVNetDHCPServerConfWrite writes the settings too.
TEST(NetDHCP, ServerFiles) {
    const std::string info = "/etc/dhcpd/dhcpd-gbr-gnet.info",
                      conf = "/etc/dhcpd/dhcpd-gbr-gnet.conf";
    const std::string head =
        "interface=gbr\n"
        "dhcp-range=set:gnet,192.168.50.100,192.168.50.200,255.255.255.0,86400\n"
        "dhcp-option=tag:gnet,option:router,192.168.50.254\n";
    // An empty search list leaves out its whole line, and an empty second server leaves no comma
    // behind the first.
    const struct {
        const char *search, *dns2;
        std::string want;
    } cases[] = {
        {"", "", head + "dhcp-option=tag:gnet,option:dns-server,192.168.50.1\n"},
        {"", "8.8.8.8", head + "dhcp-option=tag:gnet,option:dns-server,192.168.50.1,8.8.8.8\n"},
        {"lan.example,example", "8.8.8.8",
         head + "dhcp-option=tag:gnet,option:domain-search,lan.example,example\n"
                "dhcp-option=tag:gnet,option:dns-server,192.168.50.1,8.8.8.8\n"},
        {"lan.example", "",
         head + "dhcp-option=tag:gnet,option:domain-search,lan.example\n"
                "dhcp-option=tag:gnet,option:dns-server,192.168.50.1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.search) + " " + c.dns2);
        DRAV_DHCP_SERVER_CONF d = Dhcp("gbr", "gnet", c.search, c.dns2);
        // These calls answer 1 for success and 0 for failure, unlike the bridge and DNS calls with
        // 0 and -1.
        EXPECT_EQ(1, DRAVNetDHCPServerConfSet(&d, 1));
        EXPECT_EQ("enable=\"yes\"\n", ReadFile(info));
        EXPECT_EQ(c.want, ReadFile(conf));
    }
    // Switched off: the info file says so, the server's settings stay as they were.
    DRAV_DHCP_SERVER_CONF d = Dhcp("gbr", "gnet", "", "");
    // The text shows whether the settings are written again, and the mode 0600 is what the later
    // check of the file's mode relies on.
    WriteFile(conf, "kept\n", 0600);
    EXPECT_EQ(1, DRAVNetDHCPServerConfSet(&d, 0));
    EXPECT_EQ("enable=\"no\"\n", ReadFile(info));
    EXPECT_EQ("kept\n", ReadFile(conf));
    // The settings and the switch in one call, off as on: the settings are written.
    for (const auto &[enable, want] : {std::pair{0, "enable=\"no\"\n"}, {1, "enable=\"yes\"\n"}}) {
        SCOPED_TRACE(enable);
        WriteFile(conf, "kept\n", 0600);
        EXPECT_EQ(1, DRAVNetDHCPServerConfWrite(&d, enable));
        EXPECT_EQ(want, ReadFile(info));
        // The first row has the same empty search list and second server as d, so its text is the
        // one to expect.
        EXPECT_EQ(cases[0].want, ReadFile(conf));
    }
    // A rewrite keeps the file's mode.
    EXPECT_EQ(1, DRAVNetDHCPServerConfSet(&d, 1));
    struct stat st;
    ASSERT_EQ(0, stat(conf.c_str(), &st));
    // The settings file keeps the 0600 given by the test through its rewrites, while the info
    // file, which the call created itself, has 0644.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    ASSERT_EQ(0, stat(info.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    // Just the two final files remain, so no temporary file is left over from the rewrites.
    EXPECT_EQ((std::vector<std::string>{"dhcpd-gbr-gnet.conf", "dhcpd-gbr-gnet.info"}),
              testsupport::DirNames("/etc/dhcpd"));

    testsupport::LogCapture log;
    EXPECT_EQ(0, DRAVNetDHCPServerConfSet(nullptr, 1));
    EXPECT_TRUE(log.Has(".*Bad parameters\\."));
    EXPECT_EQ(0, DRAVNetDHCPServerConfWrite(nullptr, 0));
    // The folder cannot be made: a file stands at its place.
    ASSERT_EQ(0, rename("/etc/dhcpd", "/etc/dhcpd.old"));
    WriteFile("/etc/dhcpd", "");
    EXPECT_EQ(0, DRAVNetDHCPServerConfSet(&d, 1));
    EXPECT_TRUE(log.Has(".*Failed to mkdir \\[/etc/dhcpd\\]"));
}

TEST(NetDHCP, RefusedNamesAndValues) {
    Appliance().StandIn("/bin/mkdir");
    // The interface and the tag become parts of file names, so path parts are refused. The tag
    // also stands inside comma-separated options, where "gnet,x" would be read as two parts.
    const struct {
        const char *szIf, *tag, *search, *dns2;
    } cases[] = {
        {"../x", "gnet", "", ""},
        {"gbr", "a/b", "", ""},
        {"", "gnet", "", ""},
        {"gbr", "", "", ""},
        {"..", "gnet", "", ""},
        {"gbr", ".", "", ""},
        {"gbr\n", "gnet", "", ""},
        {"gbr", "gnet", "a\nb", ""},
        {"gbr", "gnet", "", "1.1.1.1\r"},
        {"gbr", "gnet,x", "", ""},
        {"gbr", "0123456789abcdef", "", ""},
    };
    testsupport::LogCapture log;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.szIf) + " " + c.tag);
        DRAV_DHCP_SERVER_CONF d = Dhcp(c.szIf, c.tag, c.search, c.dns2);
        // Both calls have the same signature, so one loop can show that they refuse the same
        // records, including that of the switch-only path.
        for (auto *store : {DRAVNetDHCPServerConfSet, DRAVNetDHCPServerConfWrite}) {
            QLIBCErrSet(0);
            EXPECT_EQ(0, store(&d, 1));
            EXPECT_EQ(0x0D00, QLIBCErrGet());
            EXPECT_FALSE(Exists("/etc/dhcpd"));
            EXPECT_TRUE(Appliance::Calls().empty());
        }
    }
    EXPECT_TRUE(log.Has(".*Bad parameters\\."));
    // A value with a control byte among the fields of another line is refused too.
    DRAV_DHCP_SERVER_CONF d = Dhcp("gbr", "gnet", "", "");
    d.szGateway[3] = '\x01';
    EXPECT_EQ(0, DRAVNetDHCPServerConfSet(&d, 1));
    EXPECT_TRUE(Appliance::Calls().empty());
}

}  // namespace

// What the DHCP server reads of a record: refused before any file changes
// (0x0D00), or written as a file that the real dnsmasq takes.
struct DhcpRow {
    const char *what;
    bool written = false;
    const char *start = "192.168.50.100", *end = "192.168.50.200", *mask = "255.255.255.0";
    const char *gateway = "192.168.50.254", *dns1 = "192.168.50.1", *dns2 = "";
    std::string search = "";
    int lease = 86400;
};

// googletest finds this function through the namespace of DhcpRow, so both have to stay in the
// same one. Without it a failure would print the row as raw bytes.
void PrintTo(const DhcpRow &row, std::ostream *os) {
    *os << row.what;
}

class DhcpServerReads : public ::testing::TestWithParam<DhcpRow> {};

// A refused row must leave both files untouched, and an accepted one must replace both. The
// accepted settings are then given to dnsmasq itself, so the test does not depend on a copy of its
// syntax rules.
TEST_P(DhcpServerReads, OrTheRecordIsRefused) {
    const DhcpRow &row = GetParam();
    DRAV_DHCP_SERVER_CONF d = Dhcp("gbr", "gnet", row.search.c_str(), row.dns2);
    d.leaseTime = row.lease;
    // In the tuples each array becomes a pointer into d. This gives the entries one common type
    // whatever their field sizes, and writing through the copied tuple still changes the record.
    for (auto [field, cb, text] : {std::tuple{d.szRangeStart, sizeof(d.szRangeStart), row.start},
                                   {d.szRangeEnd, sizeof(d.szRangeEnd), row.end},
                                   {d.szNetmask, sizeof(d.szNetmask), row.mask},
                                   {d.szGateway, sizeof(d.szGateway), row.gateway},
                                   {d.szDNS1, sizeof(d.szDNS1), row.dns1}}) {
        // Guards the strcpy below: the text needs to be shorter than the field so that its closing
        // zero fits.
        ASSERT_LT(strlen(text), cb);
        strcpy(field, text);
    }
    const std::string info = "/etc/dhcpd/dhcpd-gbr-gnet.info",
                      conf = "/etc/dhcpd/dhcpd-gbr-gnet.conf";
    // Both files exist with known content before the call, so the test can tell a refusal that
    // left them alone from one that came too late.
    WriteFile(info, "enable=\"no\"\n");
    WriteFile(conf, "kept\n");
    QLIBCErrSet(0);
    if (!row.written) {
        testsupport::LogCapture log;
        EXPECT_EQ(0, DRAVNetDHCPServerConfSet(&d, 1));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
        EXPECT_TRUE(log.Has(".*Bad parameters\\."));
        EXPECT_EQ("enable=\"no\"\n", ReadFile(info));
        EXPECT_EQ("kept\n", ReadFile(conf));
        return;
    }
    ASSERT_EQ(1, DRAVNetDHCPServerConfSet(&d, 1));
    EXPECT_EQ("enable=\"yes\"\n", ReadFile(info));
    EXPECT_NE("kept\n", ReadFile(conf));
    // The skip comes after the checks of the files, so these still count on a machine without
    // dnsmasq.
    if (access("/usr/sbin/dnsmasq", X_OK) != 0)
        GTEST_SKIP() << "/usr/sbin/dnsmasq is not installed (Debian package dnsmasq-base)";
    // With --test dnsmasq checks the syntax of the file and ends without serving; status 0 means
    // that it accepted the file.
    const testsupport::ChildResult judged =
        testsupport::RunChild({"/usr/sbin/dnsmasq", "--test", "-C", conf});
    EXPECT_EQ(0, judged.status) << judged.err << ReadFile(conf);
}

namespace {

// One-label names of the given lengths, joined by ','.
std::string SearchOf(std::initializer_list<size_t> labels) {
    std::string list;
    char letter = 'a';
    for (size_t n : labels) list += (list.empty() ? "" : ",") + std::string(n, letter++);
    return list;
}

// count names of nine letters each: 10 * count - 1 bytes.
std::string ManyNames(size_t count) {
    std::string list;
    for (size_t i = 0; i < count; ++i) list += (i == 0 ? "" : ",") + std::string(9, 'a' + i % 26);
    return list;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Fields, DhcpServerReads,
    ::testing::Values(
        DhcpRow{.what = "Plain", .written = true},
        DhcpRow{.what = "TwoServers", .written = true, .dns2 = "8.8.8.8"},
        DhcpRow{.what = "SmallNetwork",
                .written = true,
                .start = "192.168.50.101",
                .end = "192.168.50.102",
                .mask = "255.255.255.252"},
        DhcpRow{.what = "SearchListFillingTheOption",
                .written = true,
                .search = SearchOf({63, 63, 63, 58})},
        DhcpRow{.what = "SearchNamesOfLabels",
                .written = true,
                .search = "lan.example,_sip.example,x-1.example"},
        DhcpRow{.what = "DnsIPv6", .dns1 = "2001:db8::1"}, DhcpRow{.what = "DnsEmpty", .dns1 = ""},
        DhcpRow{.what = "SecondDnsIPv6", .dns2 = "::1"},
        DhcpRow{.what = "GatewayEmpty", .gateway = ""},
        DhcpRow{.what = "AddressWithLeadingZero", .start = "192.168.050.100"},
        DhcpRow{.what = "CommaInRangeStart", .start = "192.168.50.1,x"},
        DhcpRow{.what = "RangeAcrossNetworks", .end = "192.168.51.200"},
        DhcpRow{.what = "MaskNotANumber", .mask = "abc"},
        DhcpRow{.what = "MaskNotContiguous", .mask = "255.0.255.0"},
        DhcpRow{.what = "MaskEmpty", .mask = ""}, DhcpRow{.what = "LeaseNegative", .lease = -1},
        DhcpRow{.what = "SearchListOneByteOver", .search = SearchOf({63, 63, 63, 59})},
        DhcpRow{.what = "SearchList4000Bytes", .search = ManyNames(400)},
        DhcpRow{.what = "SearchLabelOf64", .search = std::string(64, 'a') + ".example"},
        DhcpRow{.what = "SearchNameWithBlank", .search = "lan example"},
        DhcpRow{.what = "SearchEmptyEntry", .search = "lan.example,,example"}),
    [](const ::testing::TestParamInfo<DhcpRow> &info) { return std::string(info.param.what); });
