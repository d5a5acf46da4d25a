// The join steps that talk to the domain: the join command and its smb.ads,
// the Kerberos login and krb5.conf, the workgroup and controller lookups, the
// stored authentication user and the join state file. The Samba and Kerberos
// tools are stand-ins that log their arguments and keep what they read on
// standard input apart, so that a test sees where a password went; the real
// kinit judges the KDCs of krb5.conf.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/child.h"
#include "support/files.h"
#include "support/hermetic.h"
#include "support/kerberos.h"
#include "support/log_capture.h"

using testsupport::Appliance;
using testsupport::CallsOf;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Call = std::vector<std::string>;

namespace {

// The blank makes the password two words, so that the tests on standard input show it arriving in
// one piece.
constexpr const char *kPassword = "S3cret pw";

// net: a join succeeds without a server when "/tmp/net/join_ok" exists, or
// with the server named in "/tmp/net/good_server"; the "-s" file is copied.
void InstallTools(Appliance &appliance) {
    testsupport::MakeDirs("/tmp/net");
    testsupport::MakeDirs("/usr/drav/etc/private");
    // Both password readers add a line end after each call's input, so one "S3cret pw\n" per call
    // means that the code sent the password without one. The check for a non-empty server keeps a
    // join without "-S" from matching a missing good_server file. 'getauthuser ' ends in a blank
    // because that command comes without a second word. kinit numbers its copies of krb5.conf by
    // counting those already there: the first call leaves krb5.1, the second krb5.2. Its message
    // ends in a carriage return and a line feed, to show what the code keeps of it.
    appliance
        .StandIn(
            "/usr/drav/bin/net",
            "cat >> /tmp/net.stdin; echo >> /tmp/net.stdin\n"
            "prev=; srv=; sfile=\n"
            "for a in \"$@\"; do [ \"$prev\" = -s ] && sfile=$a; [ \"$prev\" = -S ] && srv=$a; "
            "prev=$a; done\n"
            "[ -n \"$sfile\" ] && cp \"$sfile\" /tmp/net.smb.ads\n"
            "case \"$1 $2\" in\n"
            "'ads join'|'rpc join') echo \"joining $srv\"; echo oops >&2\n"
            "  [ -f /tmp/net/join_ok ] && exit 0\n"
            "  [ -n \"$srv\" ] && [ \"$srv\" = \"$(cat /tmp/net/good_server 2>/dev/null)\" ] "
            "&& exit 0; exit 1;;\n"
            "'getauthuser ') cat /tmp/net/authuser; exit 0;;\n"
            "'lookup ldap') cat /tmp/net/kdc; exit 0;;\n"
            "esac\nexit 0")
        .StandIn("/usr/drav/sbin/kinit",
                 "cat >> /tmp/kinit.stdin; echo >> /tmp/kinit.stdin\n"
                 "n=$(ls /tmp/krb5.* 2>/dev/null | wc -l); cp /etc/krb5.conf /tmp/krb5.$((n+1))\n"
                 "[ -f /tmp/kinit_ok ] && exit 0\n"
                 "printf 'kinit: Preauthentication failed while getting initial credentials\\r\\n' "
                 ">&2; exit 1")
        .StandIn("/usr/drav/bin/dravsyncdctime")
        .StandIn("/usr/drav/bin/nmblookup", "cat \"/tmp/nmb.$2\" 2>/dev/null");
}

// A request that is valid but for the controller list, which each test chooses; tests that need a
// bad realm or NetBIOS name overwrite that field afterwards.
DRAV_WIN_JOIN_INFO Work(const char *dcList) {
    DRAV_WIN_JOIN_INFO work;
    // Fields that are not set below reach the code under test as zero.
    memset(&work, 0, sizeof(work));
    work.iMode = 1;
    work.szName = "CORP.LOCAL";
    work.szUser = "admin";
    work.szPassword = kPassword;
    // The copy is unchecked: a list must fit szDCList with its terminating null, or it runs into
    // the neighbouring fields.
    strcpy(work.szDCList, dcList);
    strcpy(work.szRealm, "CORP.LOCAL");
    strcpy(work.szNetbiosDomain, "CORP");
    return work;
}

// No password in any argument vector.
void ExpectNoPasswordInCalls() {
    // Only the first word of kPassword is searched for, so a password split at its blank is found
    // too.
    EXPECT_EQ(ReadFile(testsupport::kCallLog).find("S3cret"), std::string::npos);
}

// Only dc1 is accepted, and it stands first in the list, so the join has to work through the whole
// list backwards. The first call names no server and fails. Then "*", "a/b" and "'q'" are passed
// over, dc2:389 is tried and fails, "bad host" is passed over, and dc1 succeeds: three calls for
// six entries.
TEST(WinJoin, AdsJoinWritesSmbAdsAndRetriesControllersFromTheEnd) {
    Appliance appliance;
    InstallTools(appliance);
    WriteFile("/tmp/net/good_server", "dc1");
    DRAV_WIN_JOIN_INFO work = Work("dc1,bad host,dc2:389,'q',a/b,*");
    testsupport::LogCapture log;
    ASSERT_EQ(0, WINICheckAndJoinDomain(&work, 1, 1));
    EXPECT_EQ(
        "[global]\nsecurity=ads\nworkgroup=CORP\nclient ldap sasl wrapping=sign\n"
        "realm=CORP.LOCAL\npassword server=dc1,bad host,dc2:389,'q',a/b,*\n",
        ReadFile("/tmp/net.smb.ads"));
    EXPECT_FALSE(Exists("/usr/drav/etc/smb.ads"));
    // The user follows "-U" alone, without a password behind it. The first attempt is exactly this
    // call; the retries add "-S" and a server.
    const Call base = {"/usr/drav/bin/net",    "ads", "join", "-U", "admin", "-s",
                       "/usr/drav/etc/smb.ads"};
    std::vector<Call> expected = {base, base, base};
    // The port stays on the server's name here, while krb5.conf and nmblookup get the host without
    // it.
    expected[1].insert(expected[1].end(), {"-S", "dc2:389"});
    expected[2].insert(expected[2].end(), {"-S", "dc1"});
    EXPECT_EQ(expected, CallsOf("/usr/drav/bin/net"));
    // Each attempt is a new process, so the password has to be sent again for each one.
    EXPECT_EQ("S3cret pw\nS3cret pw\nS3cret pw\n", ReadFile("/tmp/net.stdin"));
    ExpectNoPasswordInCalls();
    // The file gathers the output of all three attempts, standard output and standard error alike.
    // The first line ends in a blank because that attempt had no server to name.
    EXPECT_EQ("joining \noops\njoining dc2:389\noops\njoining dc1\noops\n",
              ReadFile("/usr/drav/etc/private/last_join_info"));
    EXPECT_TRUE(log.Has(".*joined domain with signing"));
}

TEST(WinJoin, FailedJoinsRecordTheirState) {
    Appliance appliance;
    InstallTools(appliance);
    DRAV_WIN_JOIN_INFO work = Work("dc1,dc2");
    // A 0 as the second argument gives security=domain, where the 1 of the test above gives
    // security=ads.
    ASSERT_EQ(-1, WINICheckAndJoinDomain(&work, 0, 0));  // NT4 uses no server list
    EXPECT_EQ(
        "[global]\nsecurity=domain\nworkgroup=CORP\nrealm=*\nclient NTLMv2 auth=no\n"
        "password server=dc1,dc2\n",
        ReadFile("/tmp/net.smb.ads"));
    // One call although the list has two controllers: the list is written to smb.ads but not tried
    // server by server.
    EXPECT_EQ(1u, CallsOf("/usr/drav/bin/net").size());
    // The line's key is the name of the function that failed. smb.ads must be gone after a failure
    // just as after a success.
    EXPECT_NE(ReadFile("/var/log/winlock.state").find("WINICheckAndJoinDomain=join domain fail\n"),
              std::string::npos);
    EXPECT_FALSE(Exists("/usr/drav/etc/smb.ads"));

    // "*" and a name with a blank inside are both passed over, so only the attempt without a
    // server is left.
    DRAV_WIN_JOIN_INFO ads = Work("*,a b");
    ASSERT_EQ(-1, WINICheckAndJoinDomain(&ads, 1, 0));  // no usable server
    // The call log still holds the NT4 join's call, so 2 means one more call.
    EXPECT_EQ(2u, CallsOf("/usr/drav/bin/net").size());
}

// A control byte, or a backslash at a field's end (which joins the next line of
// smb.ads or smb.conf to the value), is refused before any file is written.
TEST(WinJoin, ControlBytesInTheRequestAreRefusedBeforeAnyFile) {
    // Debian's krb5-config writes a krb5.conf of its own.
    testsupport::HermeticRoots{{}, {"/etc/krb5.conf"}}.Lay();
    Appliance appliance;
    InstallTools(appliance);
    const struct {
        const char *netbios = "CORP", *realm = "CORP.LOCAL", *dcs = "dc1";
    } rows[] = {
        {.netbios = "CORP\nsecurity=user"}, {.realm = "CORP.LOCAL\r"},
        {.dcs = "dc1\n\tkdc = evil"},       {.netbios = "CORP\\"},
        {.realm = "CORP.LOCAL\\ "},         {.dcs = "dc1,dc2\\"},
    };
    for (const auto &row : rows) {
        DRAV_WIN_JOIN_INFO work = Work(row.dcs);
        strcpy(work.szNetbiosDomain, row.netbios);
        strcpy(work.szRealm, row.realm);
        SCOPED_TRACE(std::string(row.netbios) + " " + row.realm + " " + row.dcs);
        // The same request goes to the join and to the Kerberos login, as each writes a file of
        // its own from these fields and has to check them itself.
        EXPECT_EQ(-1, WINICheckAndJoinDomain(&work, 1, 0));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
        EXPECT_EQ(-1, WINIDoKrb5Login(&work, 1));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
        EXPECT_FALSE(Exists("/tmp/net.smb.ads"));
        EXPECT_FALSE(Exists("/etc/krb5.conf"));
    }
    // Neither net nor kinit nor the clock tool ran for any of the rows.
    EXPECT_TRUE(Appliance::Calls().empty());
    // A request refused this early still leaves its failure in the state file, with a general text
    // because no tool gave a message.
    EXPECT_NE(ReadFile("/var/log/winlock.state").find("WINIDoKrb5Login=Error System.\n"),
              std::string::npos);
}

TEST(WinJoin, KerberosLoginTriesAgainWithoutDnsLookupOfKdcs) {
    Appliance appliance;
    InstallTools(appliance);
    DRAV_WIN_JOIN_INFO work = Work("10.0.0.1:88,*,10.0.0.2*x,");
    testsupport::LogCapture log;
    ASSERT_EQ(-1, WINIDoKrb5Login(&work, 1));
    const std::string conf =
        "[libdefaults]\n\tdefault_realm = CORP.LOCAL\n\tdns_lookup_realm = true\n"
        "\tdns_lookup_kdc = %s\n\n[realms]\n\tCORP.LOCAL = {\n"
        "\t\tkdc = 10.0.0.1\n\t\tkdc = 10.0.0.2*x\n\t}\n";
    // Works on a copy of conf, so both expected files come from the same text; the 2 is the length
    // of "%s".
    auto with = [&](const char *v) {
        std::string s = conf;
        return s.replace(s.find("%s"), 2, v);
    };
    EXPECT_EQ(with("true"), ReadFile("/tmp/krb5.1"));
    EXPECT_EQ(with("false"), ReadFile("/tmp/krb5.2"));
    EXPECT_EQ(std::vector<Call>(2, Call{"/usr/drav/sbin/kinit", "admin@CORP.LOCAL"}),
              CallsOf("/usr/drav/sbin/kinit"));
    // The clock tool runs once for each attempt. Kerberos rejects a login when the clocks differ
    // too much, which a repeated attempt would otherwise run into again.
    EXPECT_EQ(std::vector<Call>(2, Call{"/usr/drav/bin/dravsyncdctime", "CORP.LOCAL"}),
              CallsOf("/usr/drav/bin/dravsyncdctime"));
    EXPECT_EQ("S3cret pw\nS3cret pw\n", ReadFile("/tmp/kinit.stdin"));
    ExpectNoPasswordInCalls();
    // The log is a second place where a password could show up, apart from the argument vectors.
    for (const std::string &text : log.Texts()) EXPECT_EQ(text.find("S3cret"), std::string::npos);
    EXPECT_TRUE(
        log.Has(".*kinit failed kinit: Preauthentication failed while getting "
                "initial credentials"));
    // The line feed directly after "credentials" shows that the carriage return of kinit's message
    // is cut off before the text is stored.
    EXPECT_NE(ReadFile("/var/log/winlock.state")
                  .find("WINIDoKrb5Login=kinit: Preauthentication failed while getting initial "
                        "credentials\n"),
              std::string::npos);

    WriteFile("/tmp/kinit_ok", "");
    DRAV_WIN_JOIN_INFO noIp = Work("");
    // With no controllers the realm's section is still written, only without kdc lines.
    // dns_lookup_kdc is still true in the file at the end, since a first attempt that succeeds is
    // not followed by the second version.
    ASSERT_EQ(0, WINIDoKrb5Login(&noIp, 0));
    EXPECT_EQ(
        "[libdefaults]\n\tdefault_realm = CORP.LOCAL\n\tdns_lookup_realm = true\n"
        "\tdns_lookup_kdc = true\n\n[realms]\n\tCORP.LOCAL = {\n\t}\n",
        ReadFile("/etc/krb5.conf"));
}

// Each controller entry names its KDC without its port, an IPv6 address in the
// brackets the Kerberos library reads; IPv4 addresses and host names as given.
TEST(WinJoin, Krb5ConfNamesEachControllerAsAKdc) {
    struct Row {
        const char *entry, *kdc;  // kdc nullptr: no line
    };
    // The DC list holds 127 bytes: the rows in lists that fit.
    const std::vector<Row> lists[] = {
        {
            {"10.0.0.1", "10.0.0.1"},
            {"10.0.0.1:88", "10.0.0.1"},
            {"dc1.corp.local:88", "dc1.corp.local"},
            {"dc1", "dc1"},
            {"2001:db8::10", "[2001:db8::10]"},
            {"[2001:db8::11]:88", "[2001:db8::11]"},
            {"[2001:db8::12]", "[2001:db8::12]"},
            {"fe80::1%eth0", "[fe80::1%eth0]"},
            {"::ffff:10.0.0.3", "[::ffff:10.0.0.3]"},
        },
        {
            // Blanks around an entry are no part of it.
            {" dc2 ", "dc2"},
            {" 2001:db8::13", "[2001:db8::13]"},
            {"  [2001:db8::14]:88 ", "[2001:db8::14]"},
            // Entries that name no host have no line.
            {":88", nullptr},
            {" ", nullptr},
            {"[]:88", nullptr},
            {" * ", nullptr},
        },
    };
    // The list and the expected kdc lines grow together, so the file must keep the controllers in
    // the order of the list.
    for (const std::vector<Row> &rows : lists) {
        std::string list, kdcs;
        for (const Row &r : rows) {
            list += (list.empty() ? "" : ",") + std::string(r.entry);
            if (r.kdc != nullptr) kdcs += "\t\tkdc = " + std::string(r.kdc) + "\n";
        }
        SCOPED_TRACE(list);
        // This has to come before Work, which copies the list unchecked; "less than" leaves room
        // for the terminating null.
        ASSERT_LT(list.size(), sizeof(DRAV_WIN_JOIN_INFO::szDCList));
        DRAV_WIN_JOIN_INFO work = Work(list.c_str());
        // Success is 1 here, not the 0 of the join and the login. The 0 as third argument gives
        // dns_lookup_kdc = false.
        ASSERT_EQ(1, DRAVWinKrb5ConfCreate(&work, 1, 0));
        // The whole file is compared, so an entry without a host may not leave an empty kdc line
        // behind either.
        EXPECT_EQ(
            "[libdefaults]\n\tdefault_realm = CORP.LOCAL\n\tdns_lookup_realm = true\n"
            "\tdns_lookup_kdc = false\n\n[realms]\n\tCORP.LOCAL = {\n" +
                kdcs + "\t}\n",
            ReadFile("/etc/krb5.conf"));
    }
}

// An entry that holds the profile's own syntax or no host in a form the file
// can carry is refused before krb5.conf changes: the Kerberos library reads
// the file as it was.
TEST(WinJoin, Krb5ConfRefusesEntriesThatAreNoController) {
    testsupport::HermeticRoots{{}, {"/etc/krb5.conf"}}.Lay();
    // Gives the refusals a known file to leave untouched.
    DRAV_WIN_JOIN_INFO good = Work("127.0.0.1");
    ASSERT_EQ(1, DRAVWinKrb5ConfCreate(&good, 1, 0));
    const std::string before = ReadFile("/etc/krb5.conf");
    testsupport::LogCapture log;
    // A good controller stands before each bad entry: one bad entry refuses the whole list and is
    // not just left out, unlike ":88" or "*", which are skipped. In the last row two good
    // controllers come before the "{". A blank inside a name, as in "dc 1", is refused, while
    // blanks around one are trimmed.
    for (const char *entry : {"{", "dc1}", "dc=1", "dc1;x", "#dc1", "\"dc1\"", "dc 1",
                              "[2001:db8::1", "[::1]x", "-dc1", "dc1:88,{"}) {
        SCOPED_TRACE(entry);
        DRAV_WIN_JOIN_INFO work = Work((std::string("127.0.0.1,") + entry).c_str());
        // Clears the code left by the previous round, so that 0x0D00 has to come from this call.
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVWinKrb5ConfCreate(&work, 1, 0));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
        EXPECT_EQ(before, ReadFile("/etc/krb5.conf"));
    }
    // The message quotes the entry that was refused, not the whole list.
    EXPECT_TRUE(log.Has(".*no controller in \\[\\{\\]: krb5.conf not written"));
    // The skip ends the test, so it stands after the file checks, which do not need the real
    // kinit.
    if (std::string why = testsupport::KinitMissing(); !why.empty()) GTEST_SKIP() << why;
    // After all the refusals the real kinit still finds the first file's controller and asks no
    // other.
    EXPECT_EQ(std::set<std::string>{"127.0.0.1"},
              testsupport::KinitAsks("admin@CORP.LOCAL").reached);
}

// A realm is written only where the Kerberos library reads it back as that realm:
// one that holds the profile's own syntax, or none at all, is refused before
// krb5.conf changes. The library itself (krb5_init_context and the profile, on the
// file as KRB5_CONFIG names it) judges what was written.
TEST(WinJoin, Krb5ConfHoldsOnlyRealmsTheLibraryReadsBack) {
#ifndef KRB5_READ
    GTEST_SKIP() << "the Kerberos library's reader is not built (Debian package libkrb5-dev)";
#else
    testsupport::HermeticRoots{{}, {"/etc/krb5.conf"}}.Lay();
    // env sets KRB5_CONFIG for the child alone, so the test's own environment stays as it was.
    auto read = [] {
        return testsupport::RunChild({"/usr/bin/env", "KRB5_CONFIG=/etc/krb5.conf", KRB5_READ});
    };
    // The accepted realms show that lower case, digits, "-", "_" and "." are allowed. The refused
    // ones cover the empty realm, blanks at any place, "=", braces, square brackets, both comment
    // signs, quotes, a backslash and bytes outside ASCII (C3 96 is one letter in UTF-8).
    struct Row {
        const char *realm;
        bool written;
    } rows[] = {
        {"CORP.LOCAL", true},
        {"corp-2.example_lab", true},
        {"A", true},
        {"", false},
        {"CORP LOCAL", false},
        {" CORP.LOCAL", false},
        {"CORP.LOCAL ", false},
        {"CORP=LOCAL", false},
        {"CORP{", false},
        {"}", false},
        {"[realms]", false},
        {"CORP]", false},
        {"#CORP", false},
        {";CORP", false},
        {"\"CORP\"", false},
        {"CO\\RP", false},
        {"C\xC3\x96RP", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.realm);
        DRAV_WIN_JOIN_INFO good = Work("127.0.0.1");
        // Each row starts from a freshly written good file, so a refused row is not compared with
        // what an accepted row before it left.
        ASSERT_EQ(1, DRAVWinKrb5ConfCreate(&good, 1, 0));
        const std::string before = ReadFile("/etc/krb5.conf");
        DRAV_WIN_JOIN_INFO work = Work("127.0.0.1");
        strcpy(work.szRealm, row.realm);
        testsupport::LogCapture log;
        QLIBCErrSet(0);
        if (row.written) {
            ASSERT_EQ(1, DRAVWinKrb5ConfCreate(&work, 1, 0));
            const testsupport::ChildResult r = read();
            EXPECT_EQ(0, r.status) << r.err;
            // The realm must come back from the library twice, as the default realm and as the
            // section's name, with the controller found under it.
            EXPECT_EQ("default_realm=" + std::string(row.realm) + "\nrealm=" + row.realm +
                          "\nkdc=127.0.0.1\n",
                      r.out);
        } else {
            EXPECT_EQ(-1, DRAVWinKrb5ConfCreate(&work, 1, 0));
            EXPECT_EQ(0x0D00, QLIBCErrGet());
            EXPECT_EQ(before, ReadFile("/etc/krb5.conf"));
            // The pattern takes any text between the brackets, so it also fits the row with the
            // empty realm.
            EXPECT_TRUE(log.Has(".*no realm in \\[.*\\]: krb5.conf not written"));
            const testsupport::ChildResult r = read();
            EXPECT_EQ(0, r.status) << r.err;
            // The library must still read the good realm, not only find the bytes unchanged.
            EXPECT_EQ("default_realm=CORP.LOCAL\nrealm=CORP.LOCAL\nkdc=127.0.0.1\n", r.out);
        }
    }
#endif
}

// The Kerberos library itself reads each loopback controller of krb5.conf and
// asks the KDC there (port 88 of the sandbox's own network).
struct KdcRow {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must differ from row to row.
    const char *what;
    const char *entry;
    const char *reached;  // nullptr: either loopback address
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of KdcRow;
// without it a failing row would be printed as raw bytes.
void PrintTo(const KdcRow &row, std::ostream *os) {
    *os << row.what;
}

// Empty, as TEST_P only needs a class that carries the parameter type.
class KinitAsksTheKdc : public ::testing::TestWithParam<KdcRow> {};

TEST_P(KinitAsksTheKdc, NamedByTheEntry) {
    if (std::string why = testsupport::KinitMissing(); !why.empty()) GTEST_SKIP() << why;
    const KdcRow &row = GetParam();
    DRAV_WIN_JOIN_INFO work = Work(row.entry);
    // The 0 turns the DNS lookup of KDCs off, so the controllers can come only from the kdc lines
    // of the file.
    ASSERT_EQ(1, DRAVWinKrb5ConfCreate(&work, 1, 0));
    const testsupport::KdcAsked asked = testsupport::KinitAsks("admin@CORP.LOCAL");
    SCOPED_TRACE(ReadFile("/etc/krb5.conf") + asked.err);
    if (row.reached != nullptr)
        EXPECT_EQ(std::set<std::string>{row.reached}, asked.reached);
    else
        EXPECT_FALSE(asked.reached.empty());
    // Checked apart from the address, because kinit could complain about one controller and still
    // reach another.
    EXPECT_EQ(std::string::npos, asked.err.find("Invalid argument"));
}

INSTANTIATE_TEST_SUITE_P(Loopback, KinitAsksTheKdc,
                         ::testing::Values(KdcRow{"IPv4", "127.0.0.1", "127.0.0.1"},
                                           KdcRow{"IPv4WithPort", "127.0.0.1:88", "127.0.0.1"},
                                           KdcRow{"IPv6", "::1", "::1"},
                                           KdcRow{"IPv6InBrackets", "[::1]", "::1"},
                                           KdcRow{"IPv6WithPort", "[::1]:88", "::1"},
                                           KdcRow{"HostWithPort", "localhost:88", nullptr},
                                           KdcRow{"IPv6AfterBlank", " ::1", "::1"},
                                           KdcRow{"IPv4InBlanks", "  127.0.0.1 ", "127.0.0.1"},
                                           KdcRow{"NoHostFirst", ":88,127.0.0.1", "127.0.0.1"}),
                         [](const ::testing::TestParamInfo<KdcRow> &info) {
                             return std::string(info.param.what);
                         });

// winstate_func and winstate_error follow the latest step as long as the stored error is "start"
// or "success". Once WINIWorkgroup has failed they stay: neither the later "Error System." nor the
// closing "success" replaces them. Each step's own line is written in any case.
TEST(WinJoin, StateFileKeepsTheFirstFailure) {
    Appliance appliance;
    testsupport::MakeDirs("/var/log");
    // The first two columns are what is set, the last two what the summary lines must hold
    // afterwards. The rows build on one state file, so their order matters.
    struct {
        const char *step, *state, *func, *error;
    } steps[] = {
        {"DRAVWinJoin1", "start", "DRAVWinJoin1", "start"},
        {"WINIAdsJoin", "success", "WINIAdsJoin", "success"},
        {"WINIWorkgroup", "Can't get domain workgroup.", "WINIWorkgroup",
         "Can't get domain workgroup."},
        {"WINIDoKrb5Login", "Error System.", "WINIWorkgroup", "Can't get domain workgroup."},
        {"DRAVWinJoin1", "success", "WINIWorkgroup", "Can't get domain workgroup."},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        ASSERT_EQ(0, DRAVWinState1Set(s.step, s.state));
        const std::string file = ReadFile("/var/log/winlock.state");
        EXPECT_NE(file.find(std::string(s.step) + "=" + s.state + "\n"), std::string::npos);
        EXPECT_NE(file.find(std::string("winstate_func=") + s.func + "\n"), std::string::npos);
        EXPECT_NE(file.find(std::string("winstate_error=") + s.error + "\n"), std::string::npos);
    }
    // A leading part of "success" counts as success.
    WriteFile("/var/log/winlock.state", "winstate_error=succ\n");
    // The stored "succ" does not count as an earlier failure, so this one takes its place.
    ASSERT_EQ(0, DRAVWinState1Set("WININt4Join", "join domain fail"));
    EXPECT_NE(ReadFile("/var/log/winlock.state").find("winstate_error=join domain fail\n"),
              std::string::npos);
    // A missing state is refused with the same code as a malformed request.
    EXPECT_EQ(-1, DRAVWinState1Set("x", nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

TEST(WinJoin, WorkgroupFromNetbiosLookup) {
    Appliance appliance;
    InstallTools(appliance);
    WriteFile("/tmp/nmb.10.0.0.5",
              "Looking up status of 10.0.0.5\n"
              "\tINet~Services  #1c$ - #GROUP$ B <ACTIVE>\n"
              "\tCORP           #1c$ - #GROUP$ B <ACTIVE>\n");
    char out[127] = "";
    testsupport::LogCapture log;
    ASSERT_EQ(0, WINIWorkgroup(out, 127, "*,10.0.0.9:445,10.0.0.5:139"));
    EXPECT_STREQ("CORP", out);
    // The name is also stored, with the prefix that WINIReadADSWorkgroup takes off again below.
    EXPECT_EQ("Workgroup: CORP\n", ReadFile("/usr/drav/etc/private/workgroup"));
    // The log names the entry with its port as it stands in the list, although nmblookup was asked
    // for the bare host.
    EXPECT_TRUE(log.Has("didn't find workgroup name!! check target=10.0.0.9:445"));
    EXPECT_EQ((std::vector<Call>{{"/usr/drav/bin/nmblookup", "-A", "10.0.0.9"},
                                 {"/usr/drav/bin/nmblookup", "-A", "10.0.0.5"}}),
              Appliance::Calls());
    char read[64];
    ASSERT_EQ(0, WINIReadADSWorkgroup(read, sizeof(read)));
    EXPECT_STREQ("CORP", read);
    // With the one controller that does not answer, the lookup fails and says so in the state
    // file.
    EXPECT_EQ(-1, WINIWorkgroup(out, 127, "10.0.0.9"));
    EXPECT_NE(ReadFile("/var/log/winlock.state").find("WINIWorkgroup=Can't get domain workgroup."),
              std::string::npos);
}

// nmblookup reads IPv4 addresses and names only: an IPv6 entry is never given
// to it, each entry is asked by its host alone, and a lookup that finds no name
// records its failure.
TEST(WinJoin, WorkgroupAsksNmblookupForWholeHosts) {
    Appliance appliance;
    InstallTools(appliance);
    char out[127] = "";
    QLIBCErrSet(0);
    EXPECT_EQ(-1, WINIWorkgroup(out, 127,
                                "2001:db8::10,[2001:db8::11]:139, 10.0.0.5 ,:139,[fe80::1,"
                                "dc1.corp.local:139,-x"));
    // A search without a result has its own code, distinct from the 0x0D00 that a null output
    // buffer gives below.
    EXPECT_EQ(0x2000, QLIBCErrGet());
    EXPECT_EQ((std::vector<Call>{{"/usr/drav/bin/nmblookup", "-A", "10.0.0.5"},
                                 {"/usr/drav/bin/nmblookup", "-A", "dc1.corp.local"}}),
              Appliance::Calls());
    QLIBCErrSet(0);
    EXPECT_EQ(-1, WINIWorkgroup(nullptr, 127, "10.0.0.5"));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

// The stored workgroup file's name whatever ends its line: the name whole,
// never its last byte taken for a line end or a carriage return kept.
struct WorkgroupRow {
    const char *what;
    const char *content;
};

void PrintTo(const WorkgroupRow &row, std::ostream *os) {
    *os << row.what;
}

class WorkgroupFileRead : public ::testing::TestWithParam<WorkgroupRow> {};

// In the row without a line end the last byte is the P of CORP, which must not be cut; in the row
// with a second line, reading stops after the first.
TEST_P(WorkgroupFileRead, TheNameWhole) {
    testsupport::MakeDirs("/usr/drav/etc/private");
    WriteFile("/usr/drav/etc/private/workgroup", GetParam().content);
    char read[64];
    ASSERT_EQ(0, WINIReadADSWorkgroup(read, sizeof(read)));
    EXPECT_STREQ("CORP", read);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, WorkgroupFileRead,
                         ::testing::Values(WorkgroupRow{"Newline", "Workgroup: CORP\n"},
                                           WorkgroupRow{"None", "Workgroup: CORP"},
                                           WorkgroupRow{"CrLf", "Workgroup: CORP\r\n"},
                                           WorkgroupRow{"SecondLine", "Workgroup: CORP\nold\n"}),
                         [](const ::testing::TestParamInfo<WorkgroupRow> &info) {
                             return std::string(info.param.what);
                         });

TEST(WinJoin, ControllerAddressFiles) {
    Appliance appliance;
    InstallTools(appliance);
    WriteFile("/tmp/net/kdc", "10.0.0.1:88\r\n10.0.0.2\r\n");
    // This has to run first: it stores what net prints, and DRAVWinIGetKDCIP then reads the stored
    // addresses.
    ASSERT_EQ(1, DRAVWinISearchLDAP("CORP.LOCAL"));
    EXPECT_EQ((Call{"/usr/drav/bin/net", "lookup", "ldap", "CORP.LOCAL"}), Appliance::Calls()[0]);
    char kdc[128];
    ASSERT_EQ(1, DRAVWinIGetKDCIP(kdc, sizeof(kdc)));
    // The lines are joined by commas, the form that the controller lists have, and the ports stay.
    EXPECT_STREQ("10.0.0.1:88,10.0.0.2", kdc);  // no line end inside an entry
    char tiny[8];
    // A buffer that is too small still gives 1, with the text cut to 7 characters and its null, so
    // the return value does not tell a caller that an address was cut.
    ASSERT_EQ(1, DRAVWinIGetKDCIP(tiny, sizeof(tiny)));
    EXPECT_STREQ("10.0.0.", tiny);
    WriteFile("/usr/drav/etc/private/kdc_ip", "");
    EXPECT_EQ(-1, DRAVWinIGetKDCIP(kdc, sizeof(kdc)));

    // DRAVWinPDCIPGet is given no size, so the caller must provide the room: 15 characters for the
    // longest dotted IPv4 address and the null.
    char pdc[16];
    struct {
        const char *file;
        int rc, code;
        const char *pdc;
    } cases[] = {
        {"10.0.0.1:445\nx\n", 1, 0, "10.0.0.1"},
        {"192.168.100.200\n", 1, 0, "192.168.100.200"},
        {"1234567890123456\n", -1, 0x1100, ""},
        {"", -1, 0x0A00, ""},
    };
    for (const auto &c : cases) {
        WriteFile("/usr/drav/etc/private/pdc_ip", c.file);
        ASSERT_EQ(c.rc, DRAVWinPDCIPGet(pdc)) << c.file;
        if (c.rc == 1) {
            EXPECT_STREQ(c.pdc, pdc);
        } else {
            EXPECT_EQ(c.code, QLIBCErrGet());
        }
    }
}

TEST(WinJoin, AuthenticationUserOnStandardInputAndBack) {
    Appliance appliance;
    InstallTools(appliance);
    DRAVWinWbinfoAuthUserSet("CORP", "admin", kPassword);
    // The domain does not appear in the call; only the user is an argument.
    EXPECT_EQ((std::vector<Call>{{"/usr/drav/bin/net", "setauthuser", "-U", "admin"}}),
              Appliance::Calls());
    EXPECT_EQ("S3cret pw\n", ReadFile("/tmp/net.stdin"));
    ExpectNoPasswordInCalls();

    // The answer is split at the backslash and at the first "%" only, so the password keeps the
    // "%" it contains: "p@ss%w".
    WriteFile("/tmp/net/authuser", "CORP\\admin%p@ss%w\n");
    char domain[129] = "", user[1025] = "", password[1025] = "";
    ASSERT_EQ(0, DRAVWinWbinfoAuthUserGet(domain, sizeof(domain), user, sizeof(user), password,
                                          sizeof(password)));
    EXPECT_STREQ("CORP", domain);
    EXPECT_STREQ("admin", user);
    EXPECT_STREQ("p@ss%w", password);
    // "p@ss%w" needs 7 bytes with its null, so 6 is one too few. The call fails instead of handing
    // back a cut password.
    char small[6];
    testsupport::LogCapture log;
    EXPECT_EQ(-1, DRAVWinWbinfoAuthUserGet(domain, sizeof(domain), user, sizeof(user), small,
                                           sizeof(small)));
    EXPECT_TRUE(log.Has(".*get auth user, pass buffer size not enough"));
    // net still exits with 0 here, so the failure must be seen from the empty answer.
    WriteFile("/tmp/net/authuser", "");
    EXPECT_EQ(-1, DRAVWinWbinfoAuthUserGet(domain, sizeof(domain), user, sizeof(user), password,
                                           sizeof(password)));
    EXPECT_TRUE(log.Has(".*verify auth user fail"));
}

}  // namespace
