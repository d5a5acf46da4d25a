// Firewall services from the built-in table and the service description files
// under a fixture system information file, adapter rule files with "SYS:" lists
// resolved, the rule check over "/etc/firewall", and the reload through the
// start-up script stand-in.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"

using testsupport::Appliance;
using testsupport::KeyValues;
using testsupport::MakeDirs;
using testsupport::WriteFile;

namespace {

// These tests write settings, service descriptions and rule files, call the firewall functions and
// compare plain copies of the linked lists they return. Enum copies the service list into
// ServiceView values and frees it, and Rule builds one section of a rule file for the two tests
// that read such files. The service names known to the first half matter to the second, because a
// "SYS:" list in a rule is checked against them. The last test follows the arguments that a reload
// gives to the start-up script.
struct ServiceView {
    int supported;
    int protocol;
    std::vector<std::string> ports;
    bool operator==(const ServiceView &) const = default;
};

// A null list gives an empty vector, so a service without ports compares like one with an empty
// list.
std::vector<std::string> Texts(const QLIBSZLIST *p) {
    std::vector<std::string> v;
    for (int i = 0; p != nullptr && i < p->nItem; ++i) v.emplace_back(QLIBCSzListGet(p, i));
    return v;
}

// The services by name, and their names in list order.
std::map<std::string, ServiceView> Enum(std::vector<std::string> *pOrder = nullptr) {
    // The names and ports are copied into strings before the list is freed, so the result outlives
    // it. The map loses the list's order, which is why a caller that needs it passes pOrder.
    DRAV_FW_SERVICE *pList = nullptr;
    int n = DRAVFirewallServiceEnum(&pList);
    std::map<std::string, ServiceView> out;
    int seen = 0;
    for (const DRAV_FW_SERVICE *s = pList; s != nullptr; s = s->pNext, ++seen) {
        out[s->szName] = {s->supported, s->dstProtocol, Texts(s->pDstPorts)};
        if (pOrder != nullptr) pOrder->push_back(s->szName);
    }
    // The returned count must agree with the length of the chain. A failed call is caught here
    // too, as -1 never equals a count.
    EXPECT_EQ(n, seen);
    DRAVFirewallServiceFree(pList);
    return out;
}

// A row that leaves present at false expects the service to be missing from the list, and its view
// is then not compared.
struct EnumCase {
    const char *what;
    KeyValues info = {}, defaults = {};
    const char *service;
    bool present = false;
    ServiceView view = {};
};

TEST(Firewall, BuiltInServicesFollowTheSettings) {
    // Two ways of being off must be kept apart. A switch such as addport or runWebDavHTTPS set to
    // "no" takes the service out of the list, while a support key set to "no" leaves it in with
    // supported 0. A missing addport counts as on, but without httpport there is no port to list
    // and the service is left out. For FTP, limits of 0 and 0 give the range 55536-55543, and a
    // low limit without a high one gives no range at all.
    const EnumCase cases[] = {
        {.what = "admin port absent", .service = "kvs", .present = true, .view = {1, 1, {"5000"}}},
        {.what = "admin port set",
         .info = {{"admin_port", "8080"}},
         .service = "kvs",
         .present = true,
         .view = {1, 1, {"8080"}}},
        {.what = "secure admin port empty",
         .info = {{"secure_admin_port", ""}},
         .service = "kvs_https",
         .present = true,
         .view = {1, 1, {"5000"}}},
        {.what = "addport no",
         .info = {{"addport", "no"}, {"httpport", "8000"}},
         .service = "http_extra"},
        {.what = "addport absent",
         .info = {{"httpport", "8000"}},
         .service = "http_extra",
         .present = true,
         .view = {1, 1, {"8000"}}},
        {.what = "httpport absent", .info = {{"addport", "YES"}}, .service = "http_extra"},
        {.what = "webdav on",
         .info = {{"runWebDav", "yes"}, {"WebDavPort", "5005"}},
         .service = "webdav_http",
         .present = true,
         .view = {1, 1, {"5005"}}},
        {.what = "webdav https off",
         .info = {{"runWebDavHTTPS", "no"}, {"secure_WebDavPort", "5006"}},
         .service = "webdavs_https"},
        {.what = "passive default",
         .info = {{"ftplowport", "0"}, {"ftphighport", "0"}},
         .service = "ftp",
         .present = true,
         .view = {1, 1, {"21", "55536-55543"}}},
        {.what = "passive set",
         .info = {{"ftpport", "2121"}, {"ftplowport", "55000"}, {"ftphighport", "55100"}},
         .service = "ftp",
         .present = true,
         .view = {1, 1, {"2121", "55000-55100"}}},
        {.what = "passive high absent",
         .info = {{"ftplowport", "55000"}},
         .service = "ftp",
         .present = true,
         .view = {1, 1, {"21"}}},
        {.what = "mysql not supported",
         .defaults = {{"supportmysql", "no"}},
         .service = "mysql",
         .present = true,
         .view = {0, 1, {"3306"}}},
        {.what = "mysql supported",
         .defaults = {{"supportmysql", "Yes"}},
         .service = "mysql",
         .present = true,
         .view = {1, 1, {"3306"}}},
        {.what = "support key absent",
         .defaults = {{"other", "no"}},
         .service = "nfs",
         .present = true,
         .view = {1, 3, {"111", "2049", "892"}}},
        {.what = "udp ports",
         .service = "locusd",
         .present = true,
         .view = {1, 2, {"1234", "9997", "9998", "9999"}}},
        {.what = "fixed range",
         .service = "vigilox_ipcam",
         .present = true,
         .view = {1, 2, {"55900-55910"}}},
        {.what = "fixed range tcp",
         .service = "mfp",
         .present = true,
         .view = {1, 1, {"3240-3259"}}},
    };
    for (const EnumCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are laid anew for each row, so a setting from the row before cannot leak into
        // this one.
        Appliance().Info(c.info).Defaults(c.defaults);
        auto services = Enum();
        auto it = services.find(c.service);
        // This must be an ASSERT: it leaves the test on a mismatch, so the iterator is not read
        // below when the service was not found.
        ASSERT_EQ(it != services.end(), c.present);
        if (c.present) {
            EXPECT_EQ(it->second, c.view);
        }
    }
}

// Services from description files stand before the built-in ones, those under /usr/drav before
// those under /usr/local. The built-in part then runs from "ipp" to "telnet".
TEST(Firewall, DescriptionFileServicesComeFirst) {
    Appliance().Info({}).Defaults({{"supporttftp", "no"}});
    MakeDirs("/usr/drav/etc/services.d");
    // The support key points at a setting that is "no" here, so TFTP is listed with supported 0.
    // The suffix "/udp" becomes protocol 2, and the title key keeps just the part after the colon,
    // "opt_tftp".
    WriteFile("/usr/drav/etc/services.d/tftp.sc",
              "[global]\nsupport_key=\"supporttftp\"\n[TFTP]\ntitle=\"TFTP\"\ndesc=\"T\"\n"
              "title_key=\"firewall:opt_tftp\"\nport_forward=\"yes\"\ndst.ports=\"69/udp\"\n");
    MakeDirs("/usr/local/etc/services.d");
    // Without a support key the service counts as supported. The range is written with a colon in
    // the file and comes back with a dash, "5000-5010", and the source and destination ports carry
    // separate protocols.
    WriteFile("/usr/local/etc/services.d/pkg.sc",
              "[pkg]\ntitle=\"P\"\ndesc=\"D\"\nsrc.ports=\"1000/udp\"\n"
              "dst.ports=\"5000:5010/tcp\"\n");
    std::vector<std::string> order;
    auto services = Enum(&order);
    // The check below takes the first three names, which is defined only when there are that many.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"TFTP", "pkg", "ipp"}));
    EXPECT_EQ(order.back(), "telnet");
    EXPECT_EQ(services["TFTP"], (ServiceView{0, 2, {"69"}}));
    EXPECT_EQ(services["pkg"], (ServiceView{1, 1, {"5000-5010"}}));

    // The list is fetched again because Enum has freed its own, and ServiceView does not carry the
    // source ports, the titles or the forward flag.
    DRAV_FW_SERVICE *pList = nullptr;
    ASSERT_GT(DRAVFirewallServiceEnum(&pList), 0);
    const DRAV_FW_SERVICE *pTftp = DRAVFirewallServiceFind(pList, "TFTP");
    ASSERT_NE(pTftp, nullptr);
    EXPECT_EQ(pTftp->portForward, 1);
    EXPECT_STREQ(pTftp->szTitleKey, "opt_tftp");
    EXPECT_STREQ(pTftp->szTitle, "TFTP");
    const DRAV_FW_SERVICE *pPkg = DRAVFirewallServiceFind(pList, "pkg");
    ASSERT_NE(pPkg, nullptr);
    EXPECT_EQ(pPkg->srcProtocol, 2);
    EXPECT_EQ(Texts(pPkg->pSrcPorts), std::vector<std::string>{"1000"});
    const DRAV_FW_SERVICE *pCifs = DRAVFirewallServiceFind(pList, "cifs");
    ASSERT_NE(pCifs, nullptr);
    EXPECT_EQ(Texts(pCifs->pSrcPorts), std::vector<std::string>{"137"});
    // Names are matched by case: the section is "TFTP", so "tftp" finds nothing.
    EXPECT_EQ(DRAVFirewallServiceFind(pList, "tftp"), nullptr);
    EXPECT_EQ(DRAVFirewallServiceFind(pList, nullptr), nullptr);
    // The entries found above are not freed one by one; freeing the list comes after their last
    // use.
    DRAVFirewallServiceFree(pList);
    EXPECT_EQ(DRAVFirewallServiceEnum(nullptr), -1);
}

// A copy of one rule in plain values, so that a whole list can be compared at once and outlives
// the adapter it came from.
struct RuleView {
    int id, enabled;
    std::string source, ports;
    int protocol, allow;
    bool operator==(const RuleView &) const = default;
};

// Builds a section that is complete by default. Leaving out the allow line makes a rule that the
// reader drops, as RULE_4 shows below.
std::string Rule(const std::string &name, const std::string &ports, const char *protocol = "2",
                 bool withAllow = true) {
    return "[" + name + "]\nenabled=\"1\"\nports=\"" + ports + "\"\nsource=\"192.168.1.0/24\"\n" +
           "protocol=\"" + protocol + "\"\n" + (withAllow ? "allow=\"1\"\n" : "");
}

TEST(Firewall, AdapterRulesResolveServiceNames) {
    Appliance().Info({});
    MakeDirs("/etc/firewall");
    // Six rules go in and three come out. RULE_1 loses the unknown "nosuch" and keeps
    // "SYS:ssh,ftp", while RULE_2 has no known name left and is dropped whole. RULE_3 has protocol
    // 0, which is read as 1. RULE_4 lacks its allow line and RULE_x has no number, so both are
    // dropped. RULE_7 has an empty list from the start and is kept as it stands, which also shows
    // that the unknown section [FOO] before it does not end the reading.
    WriteFile("/etc/firewall/eth1.conf",
              "[ADAPTER_eth1]\npolicy=\"2\"\n" + Rule("RULE_1", "SYS:ssh,nosuch,ftp") +
                  Rule("RULE_2", "SYS:nosuch") + Rule("RULE_3", "22,80", "0") +
                  Rule("RULE_4", "443", "2", false) + Rule("RULE_x", "25") + "[FOO]\nbar=\"1\"\n" +
                  Rule("RULE_7", "SYS:"));
    testsupport::LogCapture log;
    DRAV_FW_ADAPTER *pAdapter = nullptr;
    ASSERT_EQ(DRAVFirewallRuleGetByAdapter("/etc/firewall", "eth1", &pAdapter), 3);
    EXPECT_STREQ(pAdapter->szAdapter, "eth1");
    EXPECT_EQ(pAdapter->policy, 2);
    std::vector<RuleView> rules;
    for (const DRAV_FW_RULES *r = pAdapter->pRules; r != nullptr; r = r->pNext)
        rules.push_back({r->id, r->enabled, r->szSource, r->szPorts, r->protocol, r->allow});
    EXPECT_EQ(rules, (std::vector<RuleView>{{.id = 1,
                                             .enabled = 1,
                                             .source = "192.168.1.0/24",
                                             .ports = "SYS:ssh,ftp",
                                             .protocol = 2,
                                             .allow = 1},
                                            {.id = 3,
                                             .enabled = 1,
                                             .source = "192.168.1.0/24",
                                             .ports = "22,80",
                                             .protocol = 1,
                                             .allow = 1},
                                            {.id = 7,
                                             .enabled = 1,
                                             .source = "192.168.1.0/24",
                                             .ports = "SYS:",
                                             .protocol = 2,
                                             .allow = 1}}));
    EXPECT_TRUE(log.Has(R"(firewall_rule_get_by_adapter\.cpp:\d+ unknown section name=\[FOO\])"));
    DRAVFirewallAdapterFree(pAdapter);

    pAdapter = nullptr;
    // An adapter without a file is no failure: the result is 0 rules, with an empty adapter that
    // the caller still has to free.
    ASSERT_EQ(DRAVFirewallRuleGetByAdapter("/etc/firewall", "eth0", &pAdapter), 0);
    EXPECT_STREQ(pAdapter->szAdapter, "");
    EXPECT_EQ(pAdapter->policy, 0);
    EXPECT_EQ(pAdapter->pRules, nullptr);
    DRAVFirewallAdapterFree(pAdapter);
    EXPECT_EQ(DRAVFirewallRuleGetByAdapter(nullptr, "eth0", &pAdapter), -1);

    DRAV_FW_RULES *pRule = nullptr;
    ASSERT_EQ(DRAVFirewallRuleInit(&pRule), 0);
    EXPECT_STREQ(pRule->szPorts, "");
    QLIBCErrSet(0);
    // The pointer already holds a rule, and a second call refuses it instead of overwriting it,
    // which would lose the first one. A caller has to start from a null pointer.
    EXPECT_EQ(DRAVFirewallRuleInit(&pRule), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    DRAVFirewallRulesFree(pRule);
}

TEST(Firewall, RuleCheckOverTheAdapterFiles) {
    Appliance().Info({});
    // The answer is 1 when a "SYS:" list names the service, 0 when none does, and -1 when the
    // check cannot be made. A rule for port 22 does not count as naming ssh. A README in the
    // folder gives -1 even though a proper file beside it names the service, and so does a folder
    // without files.
    struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;
        const char *service;
        int answer;
    } cases[] = {
        {"named", {{"eth0.conf", Rule("RULE_1", "SYS:afp,ssh")}}, "ssh", 1},
        {"in a later file",
         {{"bond0.conf", Rule("RULE_1", "22")}, {"eth0.conf", Rule("RULE_1", "SYS:ftp")}},
         "ftp",
         1},
        {"not named", {{"eth0.conf", Rule("RULE_1", "SYS:afp") + Rule("RULE_2", "22")}}, "ssh", 0},
        {"a README", {{"README", "x"}, {"eth0.conf", Rule("RULE_1", "SYS:ssh")}}, "ssh", -1},
        {"no file", {}, "ssh", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        (void)system("rm -rf /etc/firewall");
        MakeDirs("/etc/firewall");
        // The folder is made again even for the row without files, so that row tests an empty
        // folder and not a missing one.
        for (const auto &[name, text] : c.files) WriteFile("/etc/firewall/" + name, text);
        EXPECT_EQ(DRAVFirewallServCheckExist(c.service), c.answer);
    }
    EXPECT_EQ(DRAVFirewallServCheckExist(nullptr), -1);
}

// The reload reports whether the script could be run and not how it ended: exit status 3 still
// gives 0, while a missing script gives -1.
TEST(Firewall, ReloadRunsTheStartUpScript) {
    Appliance().StandIn("/usr/drav/etc/rc.d/S01iptables.sh", "exit 3");
    // A value other than 0 or 1 shows that the flag is reduced before it is passed on, since the
    // script receives "1" and not "5".
    int full = 5;
    EXPECT_EQ(DRAVFirewallRulesReload("/tmp/rules", &full), 0);
    EXPECT_EQ(DRAVFirewallReload(), 0);
    // DRAVFirewallReload is the same command with the flag at 0 and the standard folder, so both
    // calls appear in one list, in the order they were made.
    EXPECT_EQ(Appliance::Calls(),
              (std::vector<std::vector<std::string>>{
                  {"/usr/drav/etc/rc.d/S01iptables.sh", "force-reload", "1", "/tmp/rules"},
                  {"/usr/drav/etc/rc.d/S01iptables.sh", "force-reload", "0", "/etc/firewall"}}));
    EXPECT_EQ(DRAVFirewallRulesReload(nullptr, &full), -1);
    // The flag is passed by pointer and is required: a null one is refused, not taken as 0, even
    // when the folder is good.
    EXPECT_EQ(DRAVFirewallRulesReload("/etc/firewall", nullptr), -1);
    (void)unlink("/usr/drav/etc/rc.d/S01iptables.sh");
    EXPECT_EQ(DRAVFirewallReload(), -1);
}

}  // namespace
