// Windows-domain information: membership and domain name from "[global]",
// Samba enabled, the domain controller noted by the join tools, SIDs and
// names through the winbind stand-in, and the trusted-domain list built from
// what the Samba tool stand-in answers for each domain.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/processes.h"

using testsupport::Appliance;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kSmbConf = "/usr/drav/etc/smb.conf";

// Replaces the whole smb.conf. The body brings its own tabs and line ends, and the share section
// after it gives "[global]" an end that the reader has to respect.
void Global(const std::string &body) {
    testsupport::MakeDirs("/usr/drav/etc/private");
    WriteFile(kSmbConf, "[global]\n" + body + "[share1]\n\tpath=/volume1/share1\n");
}

// Sets the time that the age checks work from, so that a limit can be tested to the second.
void Now(long long t) {
    testsupport::MakeDirs("/.machine-fixture");
    WriteFile("/.machine-fixture/now", std::to_string(t) + "\n");
}

// The domain and member columns count only where rc is 0; in the failing rows they are fillers.
struct QueryCase {
    const char *global;
    int rc;
    const char *domain;
    int member;
};

// Only "ads" takes the realm; other values take the workgroup. A section without security fails
// although it has a workgroup, and "ads" without a realm fails rather than falling back to the
// workgroup.
TEST(WinInfo, QueryReadsRealmOrWorkgroupBySecurity) {
    const QueryCase cases[] = {
        {"\tsecurity=ads\n\trealm=CORP.LOCAL\n\tworkgroup=CORP\n", 0, "CORP.LOCAL", 1},
        {"\tsecurity=domain\n\trealm=*\n\tworkgroup=NT4DOM\n", 0, "NT4DOM", 1},
        {"\tsecurity=user\n\tworkgroup=WORKGROUP\n", 0, "WORKGROUP", 0},
        // Upper case is not "ads": the workgroup, and no member.
        {"\tsecurity=ADS\n\trealm=CORP.LOCAL\n\tworkgroup=CORP\n", 0, "CORP", 0},
        {"\tworkgroup=WORKGROUP\n", -1, "", 0},
        {"\tsecurity=ads\n\tworkgroup=CORP\n", -1, "", 0},
        {"\tsecurity=user\n", -1, "", 0},
    };
    for (const QueryCase &c : cases) {
        SCOPED_TRACE(c.global);
        Global(c.global);
        // Both outputs start with values that no row expects, so a successful call that left one
        // unwritten would fail the comparison.
        char domain[256] = "x";
        int member = -1;
        ASSERT_EQ(c.rc, WINIQuery1(domain, sizeof(domain), &member, nullptr));
        if (c.rc != 0) continue;
        EXPECT_STREQ(c.domain, domain);
        EXPECT_EQ(c.member, member);
        // The expectation comes from the row's own text, case included: "security=ads" gives 1,
        // while "security=ADS" and "security=domain" give 0.
        EXPECT_EQ(std::string(c.global).find("security=ads") != std::string::npos ? 1 : 0,
                  DRAVWinSecurityIsADS());
    }
}

TEST(WinInfo, SambaEnabledAndWorkgroup) {
    Appliance appliance;
    Global("\tsecurity=user\n\tworkgroup=OFFICE\n");
    // The value is compared without regard to case, so "YES" counts as enabled, and an empty value
    // counts as disabled. Both ways of asking must agree.
    for (auto [value, enabled] : {std::pair{"yes", 1}, {"YES", 1}, {"no", 0}, {"", 0}}) {
        appliance.Info({{"runsamba", value}});
        char domain[64];
        int member = 0, samba = -1;
        ASSERT_EQ(0, WINIQuery1(domain, sizeof(domain), &member, &samba));
        EXPECT_EQ(enabled, samba) << value;
        EXPECT_EQ(enabled, DRAVWinSambaIsEnabled()) << value;
    }
    char workgroup[8] = "x";
    ASSERT_EQ(0, DRAVWinWorkgroupGet(workgroup, sizeof(workgroup)));
    EXPECT_STREQ("OFFICE", workgroup);
    // A missing workgroup is no error here: the call returns 0 and empties the buffer. WINIQuery1
    // returns -1 for this same section.
    Global("\tsecurity=user\n");
    ASSERT_EQ(0, DRAVWinWorkgroupGet(workgroup, sizeof(workgroup)));
    EXPECT_STREQ("", workgroup);
}

TEST(WinInfo, DomainControllerNotedRecently) {
    Appliance appliance;
    testsupport::MakeDirs("/usr/drav/etc/private");
    // The ages in the rows count from this value: 1700000000 - 1699999970 = 30 s is still recent,
    // and one second more is not.
    const long long now = 1700000000;
    Now(now);
    struct {
        const char *lines;
        int rc;
    } cases[] = {
        {"ads:dc_name=dc1.corp.local\nads:mtime=1699999970\n", 1},  // 30 s ago
        {"ads:dc_name=dc1.corp.local\nads:mtime=1699999969\n", 0},  // 31 s ago
        {"ads:dc_name=dc1.corp.local\n", 1},                        // without a time
        {"rpc:desthost=dc2\n", 0},                                  // none under the key
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        WriteFile("/usr/drav/etc/private/domain_info", c.lines);
        char dc[64] = "";
        EXPECT_EQ(c.rc, DRAVWinDomainDCRecentGet("ads:dc_name", "ads:mtime", dc, sizeof(dc)));
        if (c.rc == 1) {
            EXPECT_STREQ("dc1.corp.local", dc);
        }
    }
    // The value is built from a printf format: 1700000000 - 5 is stored as the text 1699999995.
    ASSERT_EQ(0, DRAVWinDomainInfoSet("rpc:mtime", "%lld", now - 5));
    EXPECT_NE(ReadFile("/usr/drav/etc/private/domain_info").find("rpc:mtime=1699999995\n"),
              std::string::npos);
    char value[64];
    // The stored number has ten digits, and the expected result is one more than that, so a caller
    // must not take it for the length of the text.
    EXPECT_EQ(11, DRAVWinDomainInfoGet("rpc:mtime", value, sizeof(value)));
    EXPECT_EQ(-1, DRAVWinDomainInfoGet(nullptr, value, sizeof(value)));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

// winbind answers from "/tmp/wb/<option>.<argument>".
void InstallWbinfo(Appliance &appliance) {
    testsupport::MakeDirs("/tmp/wb");
    // The answer file is named after the first two arguments, so a test chooses which queries
    // succeed by which files it writes. "-D CORP" reads "/tmp/wb/-D.CORP", "-e" alone reads
    // "/tmp/wb/-e.", and a missing file makes the tool exit with 1.
    appliance.StandIn("/usr/drav/bin/wbinfo",
                      "f=\"/tmp/wb/$1.$2\"\n"
                      "[ \"$2\" = --verbose ] && f=/tmp/wb/verbose\n"
                      "[ -f \"$f\" ] || exit 1\ncat \"$f\"");
}

TEST(WinInfo, DomainSidAndNamesThroughWinbind) {
    Appliance appliance;
    InstallWbinfo(appliance);
    appliance.Info({{"runsamba", "yes"}});
    Global("\tsecurity=ads\n\trealm=CORP.LOCAL\n\tworkgroup=CORP\n");
    WriteFile("/tmp/wb/-D.CORP.LOCAL",
              "Name              : CORP\nAlt_Name          : corp.local\n"
              "SID               : S-1-5-21-1-2-3\nActive Directory  : Yes\n");
    char sid[64] = "";
    EXPECT_EQ(1, DRAVWinDomainSIDGet(sid, sizeof(sid)));
    EXPECT_STREQ("S-1-5-21-1-2-3", sid);
    char tiny[14];
    // With the answer for the realm gone, the SID can only come from a second query under the
    // workgroup name.
    unlink("/tmp/wb/-D.CORP.LOCAL");
    WriteFile("/tmp/wb/-D.CORP", "SID               : S-1-5-21-9\n");
    EXPECT_EQ(1, DRAVWinDomainSIDGet(sid, sizeof(sid)));  // the workgroup's
    EXPECT_STREQ("S-1-5-21-9", sid);
    // This SID has 16 characters and needs 17 bytes with its terminator, so it cannot fit into the
    // 14 of "tiny". The call must fail rather than hand back a cut SID.
    WriteFile("/tmp/wb/-D.CORP", "SID               : S-1-5-21-9999999\n");
    EXPECT_EQ(-1, DRAVWinDomainSIDGet(tiny, sizeof(tiny)));
    EXPECT_EQ(0xDB00, QLIBCErrGet());
    // With Samba off the result is 0, although an answer file is still there. Callers thus tell
    // three cases apart: 1 for found, 0 for Samba off, -1 for an error.
    appliance.Info({{"runsamba", "no"}});
    EXPECT_EQ(0, DRAVWinDomainSIDGet(sid, sizeof(sid)));

    WriteFile("/tmp/wb/-s.S-1-5-21-1-2-3-512", "CORP\\Domain Admins 2\n");
    char name[64];
    ASSERT_EQ(0, DRAVDomainNameGetBySid("S-1-5-21-1-2-3-512", name, sizeof(name)));
    EXPECT_STREQ("CORP\\Domain Admins", name);  // only the text after the last blank goes
    EXPECT_EQ(-1, DRAVDomainNameGetBySid("S-1-5-21-1-2-3-519", name, sizeof(name)));
    // The failed lookup did reach the tool, with the SID as an argument of its own.
    EXPECT_EQ(std::vector<std::string>({"/usr/drav/bin/wbinfo", "-s", "S-1-5-21-1-2-3-519"}),
              Appliance::Calls().back());
}

// A domain with five trusted domains: the own one and GOOD authenticate, BAD
// refuses the machine account, SLOW never answers, NODNS has no LDAP service.
void TrustedDomains() {
    Appliance appliance;
    appliance.Defaults({{"supporttrustdomain", "yes"}});
    appliance.Info({{"runsamba", "yes"}});
    InstallWbinfo(appliance);
    Global("\tsecurity=ads\n\trealm=OWN.LOCAL\n\tworkgroup=OWN\n");
    // The blank line at the end must not turn into a domain of the list.
    WriteFile("/tmp/wb/-e.", "OWN\nGOOD\nBAD\nSLOW\nNODNS\n\n");
    std::string verbose, sections;
    for (const char *d : {"OWN", "GOOD", "BAD", "SLOW", "NODNS"}) {
        // Each domain appears in two forms, as "GOOD.LOCAL=GOOD" and as a section "[GOOD]" with
        // its FQDN, so that either name leads to the other.
        verbose += std::string(d) + ".LOCAL=" + d + "\n";
        sections += std::string("[") + d + "]\nFQDN=" + d + ".LOCAL\n";
    }
    WriteFile("/tmp/wb/verbose", verbose + sections);
    // The pattern that is missing decides where a domain fails. BAD answers "ads info" but not
    // "ads auth"; SLOW passes the DC lookup, but its "ads auth" sleeps for 5 s, beyond both limits
    // below; NODNS matches nothing and ends at exit 1. The own domain is asked without "-S".
    appliance.StandIn("/usr/drav/bin/net",
                      "case \"$*\" in\n"
                      "'ads auth -P'|'ads auth -S GOOD.LOCAL -P') exit 0;;\n"
                      "'ads auth -S SLOW.LOCAL -P') sleep 5; exit 0;;\n"
                      "'ads info -S BAD.LOCAL') exit 0;;\n"
                      "'lookup DC SLOW.LOCAL') exit 0;;\n"
                      "esac\nexit 1");
    testsupport::MakeDirs("/.machine-fixture");
    // Limits of 3 s and 0.5 s: the stand-ins answer well within them, SLOW never.
    WriteFile("/.machine-fixture/ms-per-second", "100\n");
}

TEST(WinInfo, TrustUpdateListsDomainsWhoseMachineAccountWorks) {
    TrustedDomains();
    testsupport::LogCapture log;
    ASSERT_EQ(0, DRAVWinTrustDomainInfoUpdate());
    EXPECT_EQ("OWN\nGOOD\n", ReadFile("/usr/drav/etc/private/domain_list"));
    // The three messages show that each domain was dropped at its own probe and not for one common
    // reason.
    EXPECT_TRUE(log.Has(".*domain \\[BAD\\] auth/bind fail"));
    EXPECT_TRUE(log.Has(".*domain \\[SLOW\\] LDAP service fail"));
    EXPECT_TRUE(log.Has(".*domain \\[NODNS\\] DNS check LDAP srv fail"));
    EXPECT_NE(QLIBCErrGet(), 0x2E00);  // the time-out is not left behind

    char buf[64];
    // Both lookups ignore case in the question and answer with the spelling of the stored
    // information.
    ASSERT_EQ(0, DRAVWinTrustDomainNetbiosGet("good.local", buf, sizeof(buf)));
    EXPECT_STREQ("GOOD", buf);
    ASSERT_EQ(0, DRAVWinTrustDomainFQDNGet("good", buf, sizeof(buf)));
    EXPECT_STREQ("GOOD.LOCAL", buf);
    EXPECT_EQ(-1, DRAVWinTrustDomainFQDNGet("OTHER", buf, sizeof(buf)));

    QLIBSZLIST *list = QLIBCSzListAlloc(512);
    ASSERT_EQ(0, DRAVWinTrustDomainListGet(&list));
    ASSERT_EQ(2, list->nItem);
    // The list keeps the order of domain_list: OWN at index 0, GOOD at index 1.
    EXPECT_STREQ("GOOD", QLIBCSzListGet(list, 1));
    QLIBCSzListFree(list);
}

TEST(WinInfo, TrustUpdateWaitsForARunningBuilderOnly) {
    TrustedDomains();
    testsupport::RunningChild builder([](testsupport::ChildSteps &steps) {
        return testsupport::GroupLeaderNamed("domain_group", steps);
    });
    ASSERT_TRUE(builder.Ready());
    WriteFile("/tmp/domain_group.pid", std::to_string(builder.Pid()) + "\n");
    // A running builder makes the update return 0 without doing anything: no list is written and
    // no tool is called. A result of 0 therefore does not prove that the list is fresh.
    ASSERT_EQ(0, DRAVWinTrustDomainInfoUpdate());
    EXPECT_FALSE(testsupport::Exists("/usr/drav/etc/private/domain_list"));
    EXPECT_TRUE(Appliance::Calls().empty());
    // A pid file of a process that is gone, or of no number, blocks nothing.
    for (const char *stale : {"999999\n", "junk\n", "1\n"}) {
        // Process 1 does run, yet its number in the file must not count as a builder either.
        WriteFile("/tmp/domain_group.pid", stale);
        ASSERT_EQ(0, DRAVWinTrustDomainInfoUpdate()) << stale;
        EXPECT_EQ("OWN\nGOOD\n", ReadFile("/usr/drav/etc/private/domain_list"));
    }
}

TEST(WinInfo, TrustOperationsNeedTheCapability) {
    Appliance appliance;
    Global("\tsecurity=ads\n\trealm=OWN.LOCAL\n\tworkgroup=OWN\n");
    char buf[64];
    EXPECT_EQ(-1, DRAVWinTrustDomainInfoUpdate());
    EXPECT_EQ(0xD900, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVWinTrustDomainFQDNGet("OWN", buf, sizeof(buf)));
    EXPECT_EQ(0xD900, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVWinTrustDomainEnableSet(1));
    // The refused call changed nothing, and with no setting stored the feature reads as enabled.
    EXPECT_EQ(1, DRAVWinIsEnableTrustDomain());
    appliance.Defaults({{"supporttrustdomain", "yes"}});
    appliance.Info({{"runsamba", "yes"}});
    ASSERT_EQ(0, DRAVWinTrustDomainEnableSet(1));
    EXPECT_NE(ReadFile("/etc/dravinfo.conf").find("enabletrustdomain=\"yes\"\n"),
              std::string::npos);
    ASSERT_EQ(0, DRAVWinTrustDomainEnableSet(0));
    EXPECT_NE(ReadFile("/etc/dravinfo.conf").find("enabletrustdomain=\"no\"\n"), std::string::npos);
    EXPECT_EQ(-1, DRAVWinTrustDomainFQDNGet("OWN", buf, sizeof(buf)));  // no trust_domain_info
}

}  // namespace
