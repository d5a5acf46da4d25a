// Port conflicts against port-forward rules, firewall services, the built-in
// services' ports and sockets that the test binds in the sandbox's own network
// namespace, and the web server's virtual-host files.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/files.h"

using testsupport::Appliance;
using testsupport::KeyValues;
using testsupport::MakeDirs;
using testsupport::WriteFile;

namespace {

// Checks the port-conflict query one source at a time, then the reader of virtual-host files. For
// conflicts, two real sockets stay bound while each table row lays the settings, a forward rule, a
// service file and a Listen line, and asks about a single source bit. For virtual hosts, each
// row's text is parsed and the resulting list compared as strings. The lists come back through an
// out pointer, and the test frees them with the library's own functions.
constexpr const char kVhost[] = "/usr/drav/etc/httpd-vhost.conf-user";

// A socket bound to the port of the loopback address (listening for TCP).
struct Listener {
    int fd;
    Listener(int type, int port) : fd(socket(AF_INET, type, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        // Lets the bind succeed although earlier connections on the port may still linger in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        // A fatal ASSERT cannot be used in a constructor, so a failed bind is only recorded and
        // the test goes on.
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
        // A TCP socket reaches the listening state only through listen(); a UDP socket has no such
        // state and is complete once bound.
        if (type == SOCK_STREAM) {
            EXPECT_EQ(listen(fd, 1), 0);
        }
    }
    ~Listener() { close(fd); }
};

// An inclusive port range; a single port has first equal to last, as in 5000 to 5000. The
// defaulted equality is what lets whole vectors be compared in one expectation.
struct Item {
    int first, last;
    bool operator==(const Item &) const = default;
};

// One query and its expected answer. Rows use designated initializers, which must follow the order
// of these fields; those with a default may be left out, while skip, ports and protocol are given
// in every row.
struct ConflictCase {
    const char *what;
    KeyValues info = {};
    // Skip names the services whose own ports do not count, separated by commas. Ports takes
    // single ports and "low:high" ranges, also separated by commas, and protocol is "tcp", "udp"
    // or "tcp,udp".
    const char *skip, *ports, *protocol;
    // Selects the source: 2 for forward rules, 4 for firewall services, 8 for built-in services'
    // ports, 16 for sockets and Listen lines. The values 0 and 32 are refused.
    int bits = 0;
    // 0 means no conflict, 1 a conflict, and -1 a bad request or a bad setting, such as httpport
    // "80x".
    int result = 0;
    // Holds just the overlap, not the whole range of either side: 54990:55010 against the passive
    // range 55000 to 55100 gives 55000 to 55010. For bit 16 it stays empty even when the result is
    // 1.
    std::vector<Item> conflicts = {};
};

TEST(PortConflict, EverySourceByItsBit) {
    // Both sockets must outlive the loop, since the rows with bit 16 look for them.
    Listener tcp(SOCK_STREAM, 8080), udp(SOCK_DGRAM, 69);
    const ConflictCase cases[] = {
        {.what = "admin port left out",
         .info = {{"admin_port", "5000"}},
         .skip = "kvs",
         .ports = "5000",
         .protocol = "tcp",
         .bits = 8},
        {.what = "admin port taken",
         .info = {{"admin_port", "5000"}},
         .skip = "ftp",
         .ports = "5000",
         .protocol = "tcp",
         .bits = 8,
         .result = 1,
         .conflicts = {{5000, 5000}}},
        {.what = "passive range",
         .info = {{"ftplowport", "55000"}, {"ftphighport", "55100"}},
         .skip = "kvs",
         .ports = "54990:55010,1",
         .protocol = "tcp",
         .bits = 8,
         .result = 1,
         .conflicts = {{55000, 55010}}},
        {.what = "passive without high",
         .info = {{"ftplowport", "55000"}},
         .skip = "kvs",
         .ports = "55000",
         .protocol = "tcp",
         .bits = 8},
        {.what = "bad built-in port",
         .info = {{"httpport", "80x"}},
         .skip = "kvs",
         .ports = "80",
         .protocol = "tcp",
         .bits = 8,
         .result = -1},
        {.what = "forward range",
         .skip = "foo",
         .ports = "8005",
         .protocol = "tcp",
         .bits = 2,
         .result = 1,
         .conflicts = {{8005, 8005}}},
        {.what = "forward range edge",
         .skip = "foo",
         .ports = "7990:8000",
         .protocol = "tcp",
         .bits = 2,
         .result = 1,
         .conflicts = {{8000, 8000}}},
        {.what = "forward left out", .skip = "fwd", .ports = "8005", .protocol = "tcp", .bits = 2},
        {.what = "udp service on tcp", .skip = "foo", .ports = "69", .protocol = "tcp", .bits = 4},
        {.what = "udp service on udp",
         .skip = "foo",
         .ports = "69",
         .protocol = "udp",
         .bits = 4,
         .result = 1,
         .conflicts = {{69, 69}}},
        {.what = "udp service on both",
         .skip = "foo",
         .ports = "69",
         .protocol = "tcp,udp",
         .bits = 4,
         .result = 1,
         .conflicts = {{69, 69}}},
        {.what = "udp service left out",
         .skip = "snmp,tftp",
         .ports = "69",
         .protocol = "udp",
         .bits = 4},
        {.what = "listener, no names",
         .skip = "",
         .ports = "8080",
         .protocol = "tcp",
         .bits = 16,
         .result = 1},
        {.what = "listener owned by http",
         .skip = "http",
         .ports = "8080",
         .protocol = "tcp",
         .bits = 16},
        {.what = "listen line of another",
         .skip = "foo",
         .ports = "8080",
         .protocol = "udp",
         .bits = 16,
         .result = 1},
        {.what = "udp listener left out",
         .skip = "tftp",
         .ports = "60:70",
         .protocol = "udp",
         .bits = 16},
        {.what = "udp listener",
         .skip = "foo,bar",
         .ports = "60:70",
         .protocol = "udp",
         .bits = 16,
         .result = 1},
        {.what = "zero", .skip = "http", .ports = "0", .protocol = "tcp", .bits = 16, .result = -1},
        {.what = "above the ports",
         .skip = "http",
         .ports = "1:70000",
         .protocol = "tcp",
         .bits = 16,
         .result = -1},
        {.what = "maxvhost 101",
         .info = {{"maxvhost", "101"}},
         .skip = "http",
         .ports = "8080",
         .protocol = "tcp",
         .bits = 16,
         .result = -1},
        {.what = "bits 0", .skip = "", .ports = "80", .protocol = "tcp", .result = -1},
        {.what = "bits 32", .skip = "", .ports = "80", .protocol = "tcp", .bits = 32, .result = -1},
    };
    for (const ConflictCase &c : cases) {
        SCOPED_TRACE(c.what);
        Appliance().Info(c.info);
        MakeDirs("/etc/portforward");
        // The service_id is the name that skip matches. The rows ask about s_port, so 7990:8000
        // touches it only at 8000.
        WriteFile("/etc/portforward/rule.conf",
                  "[r1]\nservice_id=\"fwd\"\nprotocol name=\"tcp\"\ns_port=\"8000-8010\"\n"
                  "r_port=\"9000\"\n");
        MakeDirs("/usr/drav/etc/services.d");
        // The "/udp" suffix limits the port to that protocol: 69 conflicts for "udp" and "tcp,udp"
        // but not for "tcp".
        WriteFile("/usr/drav/etc/services.d/tftp.sc",
                  "[tftp]\ntitle=\"T\"\ndesc=\"T\"\ndst.ports=\"69/udp\"\n");
        // Repeats the port of the TCP socket, so skipping "http" clears 8080. The line counts for
        // a udp query too, though the bound socket there is TCP.
        WriteFile(kVhost, "Listen 8080\n");
        // Starts null because rows without conflicts, refused ones included, expect an empty list.
        DRAV_SERVICE_CONF_PORT *pList = nullptr;
        EXPECT_EQ(DRAVServiceIsPortConflict(c.skip, c.ports, c.protocol, c.bits, &pList), c.result);
        std::vector<Item> got;
        for (const DRAV_SERVICE_CONF_PORT *p = pList; p != nullptr; p = p->pNext)
            got.push_back({p->firstPort, p->lastPort});
        // Not fatal, so the list is still freed after a mismatch.
        EXPECT_EQ(got, c.conflicts);
        DRAVServicePortInfoFree(pList);
    }
}

TEST(PortConflict, VirtualHostFiles) {
    MakeDirs("/usr/drav/etc");
    // A count of -1 means the text is refused as a whole. In the first row two of four blocks drop
    // out without an error: 8081 for its "*" name and 8082 for its missing root. The kept ones
    // lose the port suffix of the name and the leading slash of the root, so "/v/b" is expected as
    // "v/b".
    struct {
        const char *what;
        const char *text;
        int count;
        std::vector<std::string> hosts;  // port server root
    } cases[] = {
        {"hosts",
         "# comment\nListen 8080\nNameVirtualHost *:8080\n<VirtualHost *:8080>\n"
         "ServerName www.example.com:8080\nDocumentRoot /volume1/web/site\n</VirtualHost>\n"
         "<VirtualHost *:8081>\nServerName *\nDocumentRoot /volume1/x\n</VirtualHost>\n"
         "<VirtualHost *:8082>\nServerName noroot\n</VirtualHost>\n"
         "<VirtualHost *:8083>\n\tServerName\tb.example\n DocumentRoot /v/b \n</VirtualHost>\n",
         2,
         {"8080 www.example.com volume1/web/site", "8083 b.example v/b"}},
        {"nested", "<VirtualHost *:1>\n<VirtualHost *:2>\n</VirtualHost>\n", -1, {}},
        {"closed twice", "<VirtualHost *:1>\n</VirtualHost>\n</VirtualHost>\n", -1, {}},
        {"no port", "<VirtualHost *>\nServerName a\nDocumentRoot /a\n</VirtualHost>\n", -1, {}},
        {"outside a block", "ServerName a\n", -1, {}},
        // The skip of a "ServerName *" block ends with that block.
        {"server name after a skipped block",
         "<VirtualHost *:1>\nServerName *\n</VirtualHost>\nServerName a\n",
         -1,
         {}},
        {"document root after a skipped block",
         "<VirtualHost *:1>\nServerName *\n</VirtualHost>\nDocumentRoot /a\n",
         -1,
         {}},
        {"block after a skipped block",
         "<VirtualHost *:1>\nServerName *\n</VirtualHost>\n"
         "<VirtualHost *:2>\nServerName b\nDocumentRoot /b\n</VirtualHost>\n",
         1,
         {"2 b b"}},
        {"root without slash", "<VirtualHost *:1>\nDocumentRoot a\n</VirtualHost>\n", -1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kVhost, c.text);
        DRAV_VHOST_INFO *pList = nullptr;
        ASSERT_EQ(DRAVVHostInfoGet(kVhost, 0, &pList), c.count);
        std::vector<std::string> hosts;
        for (const DRAV_VHOST_INFO *p = pList; p != nullptr; p = p->pNext)
            hosts.push_back(std::to_string(p->port) + " " + p->szServerName + " " +
                            p->szDocumentRoot);
        EXPECT_EQ(hosts, c.hosts);
        DRAVVHostInfoFree(pList);
    }
    // A tab separates as well as a space, and the bare "Listen" adds no port, which leaves three.
    WriteFile(kVhost, "Listen 80\nListen\t81\nListen\nListen 82\n");
    int ports[3] = {};
    ASSERT_EQ(DRAVVHostPortGet(kVhost, ports, 3), 3);
    EXPECT_EQ(std::vector<int>(ports, ports + 3), (std::vector<int>{80, 81, 82}));
    // Three ports do not fit in two places: the call fails instead of returning the first two.
    EXPECT_EQ(DRAVVHostPortGet(kVhost, ports, 2), -1);
    // A file that does not exist counts as one without ports, not as an error.
    EXPECT_EQ(DRAVVHostPortGet("/nonexistent", ports, 2), 0);
    EXPECT_EQ(DRAVVHostInfoGet("/nonexistent", 0, nullptr), -1);

    // One host in each file, so the kind shows which file an entry came from: 0 for the plain one,
    // listed first, and 1 for the SSL one.
    WriteFile(kVhost, "<VirtualHost *:1>\nServerName a\nDocumentRoot /a\n</VirtualHost>\n");
    WriteFile("/usr/drav/etc/httpd-ssl-vhost.conf-user",
              "<VirtualHost *:2>\nServerName b\nDocumentRoot /b\n</VirtualHost>\n");
    DRAV_VHOST_INFO *pAll = nullptr;
    // Fatal, because the checks below follow the first entry to a second one.
    ASSERT_EQ(DRAVVHostInfoGetAll(&pAll), 2);
    EXPECT_EQ(pAll->kind, 0);
    EXPECT_EQ(pAll->pNext->kind, 1);
    DRAVVHostInfoFree(pAll);
}

}  // namespace
