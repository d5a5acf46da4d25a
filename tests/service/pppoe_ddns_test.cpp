// PPPoE: the account in pppoe.conf and the secrets file (read back by pppd's own
// reader where ppp is installed, and whole after a change killed at any moment), the switch through
// the start and stop script stand-ins, the running test against fake
// "adsl-connect" processes; the DDNS daemon driven through its script
// stand-in and by signals to fake daemons; the DDNS section list.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/hermetic.h"
#include "support/kill_moments.h"
#include "support/log_capture.h"
#include "support/pppd.h"
#include "support/processes.h"
#include "support/wait.h"

using testsupport::Appliance;
using testsupport::Exists;
using testsupport::FakeProcess;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kConf = "/etc/ppp/pppoe.conf";
constexpr const char *kSecrets = "/etc/ppp/pap-secrets";

// "/etc/ppp" holds only what the test writes, whatever the host's ppp package put there.
void OwnPppDir() {
    testsupport::HermeticRoots{.trees = {"/etc/ppp"}, .absent = {}}.Lay();
}

DRAV_PPPOE_CONF Account(const char *iface, const char *user, const char *password) {
    DRAV_PPPOE_CONF c = {};
    strncpy(c.szIF, iface, sizeof(c.szIF) - 1);
    strncpy(c.szUser, user, sizeof(c.szUser) - 1);
    strncpy(c.szPassword, password, sizeof(c.szPassword) - 1);
    return c;
}

std::string Enabled() {
    char v[16] = "";
    return QLIBCFileGetKeyValue("/etc/dravinfo.conf", "pppoe_enable", v, sizeof(v), 0) > 0 ? v : "";
}

TEST(PPPoE, AccountRoundTrip) {
    OwnPppDir();
    WriteFile(kConf, "ETH=eth1\nUSER=old\nDEMAND=no\n");
    WriteFile(kSecrets, "old\t*\tpw\n", 0644);
    ASSERT_EQ(0, DRAVPPPoEConfSet(Account("eth0", "a#b", "s3cr#t")));
    EXPECT_EQ("ETH=eth0\nUSER=a\\#b\nDEMAND=no\n", ReadFile(kConf));
    EXPECT_EQ("a\\#b\t*\t\"s3cr#t\"\n", ReadFile(kSecrets));
    struct stat st;
    ASSERT_EQ(0, stat(kSecrets, &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    DRAV_PPPOE_CONF got;
    ASSERT_EQ(0, DRAVPPPoEConfGet(&got));
    EXPECT_STREQ("eth0", got.szIF);
    EXPECT_STREQ("a#b", got.szUser);
    EXPECT_STREQ("s3cr#t", got.szPassword);

    // Only the line of the stored user counts; comments and lines without a server pass.
    struct Case {
        const char *secrets, *user, *password;
    } cases[] = {
        {"other\t*\tpw\n", "", ""},
        {"# a\\#b * x\nno-star-line\n  a\\#b  *  \"quoted pw\"  \n", "a#b", "quoted pw"},
    };
    for (const Case &c : cases) {
        WriteFile(kSecrets, c.secrets);
        ASSERT_EQ(0, DRAVPPPoEConfGet(&got));
        EXPECT_STREQ("eth0", got.szIF);
        EXPECT_STREQ(c.user, got.szUser);
        EXPECT_STREQ(c.password, got.szPassword);
    }
    EXPECT_EQ(-1, DRAVPPPoEConfGet(nullptr));
    WriteFile(kConf, "USER=x\n");
    EXPECT_EQ(-1, DRAVPPPoEConfGet(&got));
}

TEST(PPPoE, RefusedAccountsLeaveBothFiles) {
    OwnPppDir();
    const std::string conf = "ETH=eth1\nUSER=old\n", secrets = "old\t*\tpw\n";
    const DRAV_PPPOE_CONF refused[] = {
        Account("", "u", "p"),
        Account("eth0;reboot", "u", "p"),
        Account("eth 0", "u", "p"),
        Account("eth0`x`", "u", "p"),
        Account("eth0", "a b", "p"),
        Account("eth0", "a$(id)", "p"),
        Account("eth0", "a`id`", "p"),
        Account("eth0", "a\"b", "p"),
        Account("eth0", "a\nb", "p"),
        Account("eth0", "a;b", "p"),
        Account("eth0", "a*b", "p"),
        Account("eth0", "a\\b", "p"),
        Account("eth0", "u", "pw\nx\t*\ty"),
        Account("eth0", "u", "pw\r"),
        Account("eth0", "u", "@/etc/shadow"),  // the daemon would read the secret from that file
    };
    for (const DRAV_PPPOE_CONF &c : refused) {
        SCOPED_TRACE(std::string(c.szIF) + " / " + c.szUser + " / " + c.szPassword);
        WriteFile(kConf, conf);
        WriteFile(kSecrets, secrets, 0600);
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVPPPoEConfSet(c));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
        EXPECT_EQ(conf, ReadFile(kConf));
        EXPECT_EQ(secrets, ReadFile(kSecrets));
    }
    // A sixteen-character interface does not fit.
    DRAV_PPPOE_CONF wide = Account("eth0", "u", "p");
    memset(wide.szIF, 'e', sizeof(wide.szIF));
    EXPECT_EQ(-1, DRAVPPPoEConfSet(wide));
    EXPECT_EQ(conf, ReadFile(kConf));
}

TEST(PPPoE, SecretsTemporaryIsPrivateFromItsCreation) {
    OwnPppDir();
    WriteFile(kConf, "");
    // A stale link at the temporary name of older releases is not followed.
    WriteFile("/tmp/victim", "keep\n");
    ASSERT_EQ(0, symlink("/tmp/victim", "/etc/ppp/pap-secrets.tmp"));
    int in = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, "/etc/ppp", IN_CREATE), 0);
    std::atomic<int> mode{-1};
    std::atomic<bool> created{false};
    std::thread watch([&] {
        alignas(struct inotify_event) char buf[4096];
        for (;;) {
            ssize_t n = read(in, buf, sizeof(buf));
            if (n <= 0) return;
            for (char *p = buf; p < buf + n;) {
                auto *e = reinterpret_cast<struct inotify_event *>(p);
                // The temporary file beside the secrets file.
                if (e->len > 0 && strncmp(e->name, "pap-secrets.", 12) == 0) {
                    const std::string temp = std::string("/etc/ppp/") + e->name;
                    struct stat st;
                    if (lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                        mode = static_cast<int>(st.st_mode & 07777);
                    created = true;
                    return;
                }
                p += sizeof(struct inotify_event) + e->len;
            }
        }
    });
    ASSERT_EQ(0, DRAVPPPoEConfSet(Account("eth0", "u", "p")));
    (void)testsupport::WaitUntil([&] { return created.load(); });
    close(in);
    watch.join();
    EXPECT_TRUE(created);
    // Seen before the rename (most runs): never wider than 0600.
    if (mode != -1) {
        EXPECT_EQ(0600, mode.load());
    }
    EXPECT_EQ("keep\n", ReadFile("/tmp/victim"));
    EXPECT_EQ("u\t*\t\"p\"\n", ReadFile(kSecrets));
    EXPECT_EQ((std::vector<std::string>{"pap-secrets", "pap-secrets.tmp", "pppoe.conf"}),
              testsupport::DirNames("/etc/ppp"))
        << "no temporary file is left";
}

// A secrets file that cannot be written whole (a write past the file-size limit
// fails, as on a full disk) keeps the old one, private; the next write replaces it.
TEST(PPPoE, AFailedSecretsWriteKeepsTheOldFile) {
    OwnPppDir();
    WriteFile(kConf, "ETH=eth0\nUSER=u\n");
    WriteFile(kSecrets, "u\t*\told\n", 0600);
    const DRAV_PPPOE_CONF account = Account("eth0", "u", std::string(31, 'p').c_str());
    const int rc = testsupport::InChild([&] {
        (void)signal(SIGXFSZ, SIG_IGN);
        // Room for pppoe.conf, not for the secrets line.
        struct rlimit rl = {20, 20};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
        return DRAVPPPoEConfSet(account) == -1 ? 0 : 1;
    });
    EXPECT_EQ(0, rc);
    EXPECT_EQ("u\t*\told\n", ReadFile(kSecrets));
    EXPECT_EQ(0600u, testsupport::ModeOf(kSecrets));
    EXPECT_EQ((std::vector<std::string>{"pap-secrets", "pppoe.conf"}),
              testsupport::DirNames("/etc/ppp"));
    ASSERT_EQ(0, DRAVPPPoEConfSet(account));
    EXPECT_EQ("u\t*\t\"" + std::string(31, 'p') + "\"\n", ReadFile(kSecrets));
    EXPECT_EQ(0600u, testsupport::ModeOf(kSecrets));
}

// Passwords with every byte the secrets syntax gives a meaning of its own.
const std::vector<std::string> kPasswords = {
    "plain",
    "pa ss",
    "#secret",
    "pa\"ss",
    "p'q",
    "a\\b",
    "x\\ty",
    "end\\",
    "a\\\"b",
    "\"q\"",
    "tab\there",
    " lead",
    "trail ",
    "x*y",
    "@home",
    "",
    "ctl\x01\x1b\x7f",
    std::string(31, '"'),
    std::string(31, '\\'),
};

// The secrets line written for a password.
std::string SecretsLineOf(const std::string &password) {
    EXPECT_EQ(0, DRAVPPPoEConfSet(Account("eth0", "u#1", password.c_str())));
    const std::string secrets = ReadFile(kSecrets);
    EXPECT_EQ(0u, secrets.rfind("u\\#1\t*\t", 0)) << secrets;
    EXPECT_EQ(secrets.find('\n'), secrets.size() - 1) << "one line: " << secrets;
    return secrets;
}

TEST(PPPoE, PasswordsReadBackAsSet) {
    OwnPppDir();
    WriteFile(kConf, "ETH=eth1\nUSER=old\n");
    for (const std::string &password : kPasswords) {
        SCOPED_TRACE("[" + password + "]");
        (void)SecretsLineOf(password);
        DRAV_PPPOE_CONF got;
        ASSERT_EQ(0, DRAVPPPoEConfGet(&got));
        EXPECT_STREQ("u#1", got.szUser);
        EXPECT_EQ(password, got.szPassword);
    }
}

// pppd's own reader takes each password from the secrets file whole, as one word.
TEST(PPPoE, PppdReadsEachPasswordAsSet) {
    if (std::string why = testsupport::PppdMissing(); !why.empty()) GTEST_SKIP() << why;
    OwnPppDir();
    WriteFile(kConf, "ETH=eth1\nUSER=old\n");
    for (const std::string &password : kPasswords) {
        SCOPED_TRACE("[" + password + "]");
        const std::string line = SecretsLineOf(password);
        testsupport::PppdWord read = testsupport::PppdSecret(line.substr(line.find("*\t") + 2));
        ASSERT_TRUE(read.ok) << read.why << "\n" << line;
        EXPECT_EQ(password, read.word) << line;
        // The client as pppd reads it, too.
        testsupport::PppdWord user = testsupport::PppdSecret(line.substr(0, line.find('\t')));
        EXPECT_EQ("u#1", user.word) << user.why;
    }
}

// A secrets line written by hand (or by an older release) is read as pppd reads
// it: quotes of either kind, its escapes, and the first word only.
TEST(PPPoE, HandWrittenSecretsReadAsPppdReadsThem) {
    OwnPppDir();
    WriteFile(kConf, "ETH=eth1\nUSER=u\n");
    const struct {
        const char *words, *password;
        bool oneWord = true;  // for pppd to judge
    } rows[] = {
        {"pw", "pw"},
        {"\"quoted pw\"", "quoted pw"},
        {"'a\"b'", "a\"b"},
        {"a\"b c\"d", "ab cd"},
        {"a\\sb\\tc", "a b\tc"},
        {"\\101\\x42\\q", "ABq"},
        {"pa ss 10.0.0.1", "pa", false},
        {"ab#c", "ab"},
        {"#c", "", false},
        {"", "", false},
    };
    const bool pppd = testsupport::PppdMissing().empty();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.words);
        WriteFile(kSecrets, std::string("u\t*\t") + r.words + "\n", 0600);
        DRAV_PPPOE_CONF got;
        ASSERT_EQ(0, DRAVPPPoEConfGet(&got));
        EXPECT_EQ(r.password, std::string(got.szPassword));
        if (pppd && r.oneWord) {
            EXPECT_EQ(r.password, testsupport::PppdSecret(std::string(r.words) + "\n").word);
        }
    }
}

// A change killed at any moment leaves the old account or the new one, in both
// files alike, as the library reads them after it.
TEST(PPPoE, AChangeKilledAtAnyMomentIsOldOrNew) {
    OwnPppDir();
    // Many lines of comments, so that the rewrites take a good part of a run (the
    // child's start and end take the rest) and kills fall inside the change.
    std::string comments;
    for (int i = 0; i < 300000; ++i)
        comments += "# line " + std::to_string(i) + " of the settings\n";
    WriteFile("/tmp/pppoe.conf.old", "ETH=eth1\nUSER=old\n" + comments);
    auto prepare = [&] {
        for (const auto &entry : std::filesystem::directory_iterator("/etc/ppp"))
            std::filesystem::remove_all(entry.path());
        std::filesystem::copy_file("/tmp/pppoe.conf.old", kConf);
        WriteFile(kSecrets, "old\t*\t\"oldpw\"\n", 0600);
    };
    // The account as the library reads it from both files: "old", "new" or what mixed.
    auto seen = [&] {
        DRAV_PPPOE_CONF got;
        if (DRAVPPPoEConfGet(&got) != 0) return std::string("unreadable");
        const std::string account = std::string(got.szIF) + " " + got.szUser + " " + got.szPassword;
        return account == "eth1 old oldpw"     ? std::string("old")
               : account == "eth0 new#1 newpw" ? std::string("new")
                                               : account;
    };
    int inside = 0;  // kills that left a change's files beside the two
    std::mt19937 rng(20261217);
    testsupport::KillAtRandomMoments(
        40, rng, prepare, [] { return DRAVPPPoEConfSet(Account("eth0", "new#1", "newpw")); },
        [&] { EXPECT_EQ("new", seen()); },
        [&] {
            inside += testsupport::DirNames("/etc/ppp") !=
                      std::vector<std::string>{"pap-secrets", "pppoe.conf"};
            const std::string now = seen();
            EXPECT_TRUE(now == "old" || now == "new") << now;
        });
    EXPECT_GT(inside, 0) << "no kill fell inside a change";
    // Whatever a killed change left beside the files, the next change is whole.
    ASSERT_EQ(0, DRAVPPPoEConfSet(Account("eth2", "next", "nextpw")));
    DRAV_PPPOE_CONF got;
    ASSERT_EQ(0, DRAVPPPoEConfGet(&got));
    EXPECT_STREQ("eth2", got.szIF);
    EXPECT_STREQ("next", got.szUser);
    EXPECT_STREQ("nextpw", got.szPassword);
}

TEST(PPPoE, SwitchByStartScriptStatus) {
    struct Case {
        int op = 0;
        const char *startBody;
        int rc = 0;
        const char *enabled;
        const char *script;
    } cases[] = {
        {.op = 1, .startBody = "exit 0", .enabled = "yes", .script = "/usr/sbin/adsl-start"},
        {.op = 1,
         .startBody = "exit 19",
         .rc = 19,
         .enabled = "no",
         .script = "/usr/sbin/adsl-start"},
        {.op = 1,
         .startBody = "exit 3",
         .rc = -1,
         .enabled = "no",
         .script = "/usr/sbin/adsl-start"},
        {.startBody = "exit 0", .enabled = "no", .script = "/usr/sbin/adsl-stop"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + " " + c.startBody);
        Appliance()
            .Info({{"pppoe_enable", c.op == 1 ? "no" : "yes"}})
            .StandIn("/usr/sbin/adsl-start", c.startBody)
            .StandIn("/usr/sbin/adsl-stop", "exit 7");
        (void)unlink(testsupport::kCallLog);
        EXPECT_EQ(c.rc, DRAVPPPoEServiceSet(c.op));
        EXPECT_EQ(c.enabled, Enabled());
        auto calls = Appliance::Calls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(std::vector<std::string>{c.script}, calls[0]);
    }
    EXPECT_EQ(-1, DRAVPPPoEServiceSet(2));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

TEST(PPPoE, RunningTestAndRepair) {
    testsupport::InstallSandboxPs();
    struct Case {
        const char *enabled = nullptr;  // nullptr: no key
        bool connected = false;
        int repair = 0;
        int rc = 0;
        const char *after;
        bool stopped = false;  // adsl-stop ran
    } cases[] = {
        {.enabled = "yes", .connected = true, .repair = 1, .rc = 1, .after = "yes"},
        {.enabled = "YES", .connected = true, .rc = 1, .after = "YES"},
        {.enabled = "yes", .repair = 1, .after = "no"},
        {.enabled = "yes", .after = "yes"},
        {.enabled = "no", .connected = true, .repair = 1, .after = "no", .stopped = true},
        {.enabled = "no", .after = "no"},
        {.enabled = "", .repair = 1, .after = ""},
        {.connected = true, .repair = 1, .after = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.enabled ? c.enabled : "(none)") +
                     (c.connected ? " connected" : "") + (c.repair ? " repair" : ""));
        testsupport::KeyValues keys = {{"hostname", "nas"}};
        if (c.enabled != nullptr) keys.push_back({"pppoe_enable", c.enabled});
        Appliance().Info(keys).StandIn("/usr/sbin/adsl-stop");
        (void)unlink(testsupport::kCallLog);
        std::unique_ptr<FakeProcess> connect;
        if (c.connected) connect = std::make_unique<FakeProcess>("/usr/sbin/adsl-connect");
        EXPECT_EQ(c.rc, c.repair ? DRAVPPPoERunningCheck() : DRAVPPPoEIsRunning(0));
        EXPECT_EQ(c.after, Enabled());
        EXPECT_EQ(c.stopped, !Appliance::Calls().empty());
    }
}

TEST(DDNS, DaemonActions) {
    using namespace std::string_literals;
    testsupport::InstallSandboxPs();
    Appliance().StandIn("/usr/drav/etc/rc.d/S09DDNS.sh");
    // Without the daemon: stop and reload do nothing.
    for (int action : {1, 4}) EXPECT_EQ(0, DRAVDDNSDaemonAction(action)) << action;
    EXPECT_TRUE(Appliance::Calls().empty());
    EXPECT_EQ(1, DRAVDDNSDaemonAction(0));
    EXPECT_EQ(1, DRAVDDNSDaemonAction(2));
    EXPECT_EQ(1, DRAVDDNSDaemonAction(3));
    FakeProcess ddnsd("/usr/drav/sbin/ddnsd"), heartbeatd("/usr/sbin/heartbeatd"),
        other("/usr/sbin/other");
    WriteFile("/var/run/heartbeatd.pid", std::to_string(heartbeatd.Pid()) + "\n");
    WriteFile("/var/run/ddnsd.pid", std::to_string(ddnsd.Pid()) + "\n");
    EXPECT_EQ(1, DRAVDDNSDaemonAction(4));
    EXPECT_EQ(1, ddnsd.Hangups());
    EXPECT_EQ(1, heartbeatd.Hangups());
    // Pid files without a pid above 1 signal nothing and fail.
    testsupport::LogCapture log;
    const std::string running = std::to_string(ddnsd.Pid());
    for (const std::string &pid :
         {"-1\n"s, "1\n"s, "abc\n"s, ""s, "0\n"s, " " + running + "\n", running + "abc\n"}) {
        WriteFile("/var/run/ddnsd.pid", pid);
        WriteFile("/var/run/heartbeatd.pid", pid);
        EXPECT_EQ(-1, DRAVDDNSDaemonAction(4)) << pid;
    }
    EXPECT_TRUE(
        log.Has("service_ddns_daemon_action\\(\\d+\\) : Failed to do action 4 on DDNS daemon, "
                "return value=-1"));
    EXPECT_TRUE(log.Has(".*failed to \\[HUP /var/run/heartbeatd.pid\\], ret=-1"));
    EXPECT_EQ(1, ddnsd.Hangups());
    EXPECT_EQ(1, heartbeatd.Hangups());
    EXPECT_EQ(0, other.Hangups());
    EXPECT_EQ(1, DRAVDDNSDaemonAction(1));
    const std::vector<std::vector<std::string>> want = {
        {"/usr/drav/etc/rc.d/S09DDNS.sh", "restart"},
        {"/usr/drav/etc/rc.d/S09DDNS.sh", "restart"},
        {"/usr/drav/etc/rc.d/S09DDNS.sh", "stop"},
    };
    EXPECT_EQ(want, Appliance::Calls());
    Appliance().StandIn("/usr/drav/etc/rc.d/S09DDNS.sh", "exit 4");
    EXPECT_EQ(-1, DRAVDDNSDaemonAction(3));
}

TEST(DDNS, SectionsListLastFirst) {
    WriteFile("/etc/ddns.conf",
              "[a]\n\tpasswd=x\n[b]\n\tpasswd=y\n[c]\n[provider-name-too-long]\n");
    DRAV_DDNS_SECTION *list = nullptr;
    ASSERT_EQ(4, DRAVDDNSEnumSection("/etc/ddns.conf", &list));
    std::vector<std::string> names;
    for (DRAV_DDNS_SECTION *p = list; p != nullptr; p = p->pNext) names.push_back(p->szName);
    EXPECT_EQ((std::vector<std::string>{"provider-name-t", "c", "b", "a"}), names);
    DRAVDDNSListFree(list);
    DRAVDDNSListFree(nullptr);
    WriteFile("/etc/ddns.conf", "# none\n");
    DRAV_DDNS_SECTION marker = {};
    list = &marker;
    EXPECT_EQ(0, DRAVDDNSEnumSection("/etc/ddns.conf", &list));
    EXPECT_EQ(&marker, list);
    EXPECT_EQ(-1, DRAVDDNSEnumSection(nullptr, &list));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

}  // namespace
