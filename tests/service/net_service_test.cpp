// Network service control: every rc.d script is a recording stand-in with an
// exit status of the case's choosing, the "service" plug-in a recording one
// that notes its environment; reloads signal fake daemons through their pid
// files, and a second process holds the service manager's lock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/lock_holder.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "support/processes.h"

using testsupport::Appliance;
using testsupport::Exists;
using testsupport::FakeProcess;
using testsupport::KeyValues;
using testsupport::WriteFile;

namespace {

// The trailing slash matters, since script names are appended to this prefix as they are.
constexpr const char *kRcd = "/usr/drav/etc/rc.d/";

// InstallStandIns walks this list and looks each name up in the case's status map, so a status
// given for a script that is not listed here is silently ignored.
constexpr const char *kScripts[] = {
    "S81atalk.sh",      "S80samba.sh",      "S99ftpd.sh",        "S86dravkvs.sh",
    "S66dravindexd.sh", "S97apache-sys.sh", "S97apache-user.sh", "S97apache-webdav.sh",
    "S55cupsd.sh",      "S56gcpd.sh",       "S04crond.sh",       "S77dravmkthumbd.sh",
    "S88dravmkflvd.sh", "S82vigilox.sh",    "S83nfsd.sh",        "S99avahi.sh",
    "S13dravrelayd.sh", "S23dravlogd.sh",   "S78iscsitrg.sh",    "S11nslcd.sh",
    "S10slapd.sh",      "S02pppoerelay.sh", "S20pgsql.sh",       "S21mysql.sh",
    "S99sftpd.sh",      "S84rsyncd.sh",     "S85dravnetbkpd.sh", "S95sshd.sh",
};

// A script's exit status; kMissing: not there, so it cannot be run.
constexpr int kMissing = -1;

// Every script and helper program as a stand-in; the plug-in notes its
// argument and its environment in the same call log.
void InstallStandIns(const std::map<std::string, int> &status) {
    Appliance a;
    for (const char *name : kScripts) {
        // A script the case does not mention exits 0, so rows name only the scripts that fail or
        // are absent.
        auto it = status.find(name);
        int rc = it != status.end() ? it->second : 0;
        std::string path = std::string(kRcd) + name;
        // A missing script is unlinked and not just skipped, so that it is absent even if a file
        // was already at that path.
        if (rc == kMissing)
            (void)unlink(path.c_str());
        else
            a.StandIn(path, "exit " + std::to_string(rc));
    }
    a.StandIn("/usr/bin/killall").StandIn("/usr/sbin/exportfs");
    a.StandIn("/usr/drav/bin/dravsshdutils");
    // The version query is answered before the printf, so it leaves no line in the log. The flags,
    // action and result come from the environment the plug-in is run with, and are written in the
    // order in which Plugin() builds its expected line.
    WriteFile("/usr/libexec/service/record",
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
              "printf 'plugin\\t%s\\t%s %s %s %s %s\\n' \"$1\" \"$SERVICE_IP_CHANGE\" "
              "\"$SERVICE_HOSTNAME_CHANGE\" \"$SERVICE_MTU_CHANGE\" \"$SERVICE_DAEMON_ACTION\" "
              "\"$RESULT\" >> " +
                  std::string(testsupport::kCallLog) + "\n",
              0755);
    (void)unlink(testsupport::kCallLog);
}

// The calls as "name word...", the stand-ins' folders left out.
std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const auto &call : Appliance::Calls()) {
        // A name without a slash is kept whole: rfind gives npos, and npos + 1 wraps to 0. So
        // "plugin" stays "plugin", while a path ending in "/S80samba.sh" becomes "S80samba.sh".
        std::string line = call[0].substr(call[0].rfind('/') + 1);
        for (size_t i = 1; i < call.size(); ++i) line += " " + call[i];
        out.push_back(line);
    }
    return out;
}

// Builds the line the recording plug-in is expected to log. Flag bits 1, 2 and 4 become the
// address, host name and MTU fields, each 0 or 1; action and result are written in decimal. For
// flags 2, action 1 and result 0, "--pre" gives "plugin --pre 0 1 0 1 0".
std::string Plugin(const char *when, int flags, int action, int result) {
    return std::string("plugin ") + when + " " + std::to_string(flags & 1 ? 1 : 0) + " " +
           std::to_string(flags & 2 ? 1 : 0) + " " + std::to_string(flags & 4 ? 1 : 0) + " " +
           std::to_string(action) + " " + std::to_string(result);
}

// Planted before each row runs; whether it is still there afterwards is compared with the row's
// navixCleared.
constexpr const char *kNavix = "/tmp/navix/navix.domain.validshare.admin";

// One row of the mask table: the input of a call and everything expected of it. The defaults let a
// row name just what matters to it, but designated initializers must follow the order of
// declaration, so moving a member here breaks the rows that name it.
struct Case {
    // Also the source of the test's name through RowName, so two rows must still differ once
    // spaces and punctuation are dropped.
    const char *what;
    // Selects services by bits that are numbered differently from those of the result: mask 0x2
    // stops the kvs daemon, which is reported as 0x100, and mask 0x8000 is nfs, reported as
    // 0x40000.
    unsigned mask;
    // In the rows 1 stops, 2 starts, 3 restarts and 4 reloads; 5 stands for an action that is not
    // known. What a script is told can differ from the action, as a kvs reload runs "restart" and
    // a relay reload runs "hup".
    int action;
    // The flags select services in addition to the mask: the address change row has mask 0 and
    // flags 1, and still expects afp, samba, ftp and others to restart.
    int flags = -1;  // the info record's flags; -1: no record
    std::map<std::string, int> status = {};
    // Pairs laid over the test's own defaults, replacing a pair with the same key.
    KeyValues info = {};
    // Compared exactly, order included, so a row that leaves this empty asserts that no script or
    // helper ran.
    std::vector<std::string> calls = {};  // between the plug-ins' runs
    // The reported bits of the services that counted, or-ed together; 0 when none did. Whether a
    // failing script still counts depends on the service: a samba start that exits 1 reports 0x4,
    // a log daemon start that exits 1 reports 0.
    int result = 0;
    bool navixCleared = false;
};

// A failing row is named by its words.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.what;
}

// The rows in the table's order of mask bits; each runs in a sandbox of its own.
std::vector<Case> MaskCases() {
    // The order is part of the expectation: the four daemons go down before the two databases.
    // With mask 0x22 the kvs script is still stopped once, as part of the group, and not a second
    // time for its own bit.
    const std::vector<std::string> dbStop = {"S82vigilox.sh stop",    "S86dravkvs.sh stop",
                                             "S66dravindexd.sh stop", "S23dravlogd.sh stop",
                                             "S20pgsql.sh stop",      "S21mysql.sh stop"};
    // The databases are restarted in the middle, while the four daemons are down, and these then
    // start in the reverse of their stop order: the log daemon, first up, was the last one down.
    const std::vector<std::string> dbRestart = {"S82vigilox.sh stop",    "S86dravkvs.sh stop",
                                                "S66dravindexd.sh stop", "S23dravlogd.sh stop",
                                                "S20pgsql.sh restart",   "S21mysql.sh restart",
                                                "S23dravlogd.sh start",  "S66dravindexd.sh start",
                                                "S86dravkvs.sh start",   "S82vigilox.sh start"};
    // Index 5 is "S21mysql.sh restart", after the four stops and the pgsql restart. A script that
    // is not there cannot log a call, so the row expects the other nine calls and a result without
    // mysql's 0x10. Changing the list above means checking this index again.
    std::vector<std::string> dbRestartWithoutMysql = dbRestart;
    dbRestartWithoutMysql.erase(dbRestartWithoutMysql.begin() + 5);
    // Several rows differ in one input to pin down one rule. An afp start with status 1 reports
    // 0x1, while a restart whose scripts exit 1 makes both calls and reports 0. Printing has two
    // scripts behind one bit: 0x800 is reported when one of them exits 0 and dropped when neither
    // does. The web servers likewise share 0x200, which is reported though one of their scripts is
    // missing.
    return {
        {.what = "samba start counts whatever its status",
         .mask = 0x4,
         .action = 2,
         .status = {{"S80samba.sh", 1}},
         .calls = {"S80samba.sh start"},
         .result = 0x4,
         .navixCleared = true},
        {.what = "samba stop leaves the domain cache",
         .mask = 0x4,
         .action = 1,
         .calls = {"S80samba.sh stop"},
         .result = 0x4},
        {.what = "samba restart",
         .mask = 0x4,
         .action = 3,
         .status = {{"S80samba.sh", 3}},
         .calls = {"S80samba.sh stop", "S80samba.sh start"},
         .result = 0x4,
         .navixCleared = true},
        {.what = "samba reload while it is off",
         .mask = 0x4,
         .action = 4,
         .info = {{"runsamba", "no"}},
         .navixCleared = true},
        {.what = "database group stop, not the kvs row",
         .mask = 0x22,
         .action = 1,
         .calls = dbStop,
         .result = 0x10000 | 0x100 | 0x2000 | 0x200000 | 0x20 | 0x10},
        {.what = "database group restart",
         .mask = 0x20,
         .action = 3,
         .status = {{"S21mysql.sh", kMissing}},
         .calls = dbRestartWithoutMysql,
         .result = 0x20 | 0x200000 | 0x2000 | 0x100 | 0x10000},
        {.what = "database group reload restarts",
         .mask = 0x20,
         .action = 4,
         .calls = dbRestart,
         .result = 0x20 | 0x10 | 0x200000 | 0x2000 | 0x100 | 0x10000},
        {.what = "kvs alone",
         .mask = 0x2,
         .action = 1,
         .calls = {"S86dravkvs.sh stop"},
         .result = 0x100},
        {.what = "kvs reload restarts it",
         .mask = 0x2,
         .action = 4,
         .calls = {"S86dravkvs.sh restart"},
         .result = 0x100},
        {.what = "bit 11 has no command", .mask = 0x800, .action = 3, .result = 0x1000},
        {.what = "bit 9 counts only stop and start", .mask = 0x200, .action = 3},
        {.what = "bit 9 on start", .mask = 0x200, .action = 2, .result = 0x40},
        {.what = "afp start counts even when it fails",
         .mask = 0x1,
         .action = 2,
         .status = {{"S81atalk.sh", 1}},
         .calls = {"S81atalk.sh start"},
         .result = 0x1},
        {.what = "afp stop that exits 0",
         .mask = 0x1,
         .action = 1,
         .calls = {"S81atalk.sh stop"},
         .result = 0x1},
        {.what = "afp stop that fails",
         .mask = 0x1,
         .action = 1,
         .status = {{"S81atalk.sh", 1}},
         .calls = {"S81atalk.sh stop"}},
        {.what = "afp restart counts the start",
         .mask = 0x1,
         .action = 3,
         .status = {{"S81atalk.sh", 1}},
         .calls = {"S81atalk.sh stop", "S81atalk.sh start"}},
        {.what = "nfs reload without nfsd", .mask = 0x8000, .action = 4, .result = 0x40000},
        {.what = "nfs restart",
         .mask = 0x8000,
         .action = 3,
         .status = {{"S83nfsd.sh", 9}},
         .calls = {"S83nfsd.sh restart"},
         .result = 0x40000},
        {.what = "relay reload is its hup",
         .mask = 0x40000,
         .action = 4,
         .calls = {"S13dravrelayd.sh hup"},
         .result = 0x100000},
        {.what = "log daemon counts exit 0 only",
         .mask = 0x80000,
         .action = 2,
         .status = {{"S23dravlogd.sh", 1}},
         .calls = {"S23dravlogd.sh start"}},
        {.what = "avahi reload does nothing", .mask = 0x20000, .action = 4},
        {.what = "cron restart without a stop to run",
         .mask = 0x8,
         .action = 3,
         .status = {{"S04crond.sh", kMissing}}},
        {.what = "thumbnails restart: the start counts",
         .mask = 0x80,
         .action = 3,
         .status = {{"S77dravmkthumbd.sh", 4}},
         .calls = {"S77dravmkthumbd.sh stop", "S77dravmkthumbd.sh start"},
         .result = 0x8000},
        {.what = "vigilox only without the database group",
         .mask = 0x2000,
         .action = 1,
         .calls = {"S82vigilox.sh stop"},
         .result = 0x10000},
        {.what = "printing: one of the two exits 0",
         .mask = 0x400,
         .action = 4,
         .status = {{"S55cupsd.sh", 1}},
         .calls = {"S55cupsd.sh reload", "S56gcpd.sh reload"},
         .result = 0x800},
        {.what = "printing: neither exits 0",
         .mask = 0x400,
         .action = 2,
         .status = {{"S55cupsd.sh", 1}, {"S56gcpd.sh", 2}},
         .calls = {"S55cupsd.sh start", "S56gcpd.sh start"}},
        {.what = "ftp reload while it is on",
         .mask = 0x10,
         .action = 4,
         .info = {{"runftpd", "yes"}},
         .calls = {"killall -HUP ftpd"},
         .result = 0x8},
        {.what = "ftp reload while it is off",
         .mask = 0x10,
         .action = 4,
         .info = {{"runftpd", "no"}}},
        {.what = "ftp start",
         .mask = 0x10,
         .action = 2,
         .status = {{"S99ftpd.sh", 1}},
         .calls = {"S99ftpd.sh start"},
         .result = 0x8},
        {.what = "sftp start is its action 1",
         .mask = 0x4000000,
         .action = 2,
         .calls = {"S99sftpd.sh start"},
         .result = 0x10000000},
        {.what = "sftp stop is its action 2",
         .mask = 0x4000000,
         .action = 1,
         .calls = {"S99sftpd.sh stop"},
         .result = 0x10000000},
        {.what = "sftp reload on port 22",
         .mask = 0x4000000,
         .action = 4,
         .info = {{"sftpPort", "22"}},
         .calls = {"dravsshdutils --hup sftpd"},
         .result = 0x10000000},
        {.what = "network backup start while it is off",
         .mask = 0x100,
         .action = 2,
         .info = {{"runnetbkp", "no"}}},
        {.what = "network backup start",
         .mask = 0x100,
         .action = 2,
         .info = {{"runnetbkp", "yes"}},
         .calls = {"S84rsyncd.sh start", "S85dravnetbkpd.sh start"},
         .result = 0x80},
        {.what = "network backup restart does nothing",
         .mask = 0x100,
         .action = 3,
         .info = {{"runnetbkp", "yes"}}},
        {.what = "web servers share their bit",
         .mask = 0x80400040,
         .action = 1,
         .status = {{"S97apache-user.sh", kMissing}},
         .calls = {"S97apache-sys.sh stop", "S97apache-webdav.sh stop"},
         .result = 0x200},
        {.what = "directory services",
         .mask = 0x2800000,
         .action = 2,
         .calls = {"S11nslcd.sh start", "S10slapd.sh start"},
         .result = 0x1000000 | 0x8000000},
        {.what = "an address change",
         .mask = 0,
         .action = 3,
         .flags = 1,
         .calls = {"S81atalk.sh stop", "S81atalk.sh start", "S80samba.sh stop", "S80samba.sh start",
                   "S99ftpd.sh restart", "S99avahi.sh restart", "S13dravrelayd.sh restart",
                   "S78iscsitrg.sh restart", "S02pppoerelay.sh restart"},
         .result = 0x1 | 0x4 | 0x8 | 0x80000 | 0x100000 | 0x400000 | 0x800000,
         .navixCleared = true},
        {.what = "a host name change with mask bits of its own",
         .mask = 0x10000,
         .action = 1,
         .flags = 2,
         .calls = {"S81atalk.sh stop", "S80samba.sh stop", "S99avahi.sh stop",
                   "S02pppoerelay.sh stop"},
         .result = 0x1 | 0x4 | 0x80000 | 0x800000},
        {.what = "an unknown action runs nothing", .mask = 0xFFFFFFFF, .action = 5, .flags = 4},
        {.what = "bits 24 and 27 to 30 select nothing", .mask = 0x79000000, .action = 1},
    };
}

// Holds no state; it exists to tie the table's rows to the test below.
class NetServiceMask : public ::testing::TestWithParam<Case> {};

// Runs one row: sets up scripts and settings, plants the files a call may delete, makes the call,
// then compares the result, the ordered call log and what is left of the planted files.
TEST_P(NetServiceMask, ActsByMaskInTheTableOrder) {
    const Case &c = GetParam();
    testsupport::InstallSandboxPs();
    InstallStandIns(c.status);
    // Samba is on and SFTP has a port other than 22 unless the row says otherwise. A row's pair
    // overwrites the value of the same key, so "samba reload while it is off" turns "yes" into
    // "no" and leaves no second runsamba entry; an unknown key is appended.
    KeyValues info = {{"runsamba", "yes"}, {"sftpPort", "2222"}};
    for (const auto &kv : c.info) {
        auto it = std::find_if(info.begin(), info.end(),
                               [&](const auto &have) { return have.first == kv.first; });
        if (it != info.end())
            it->second = kv.second;
        else
            info.push_back(kv);
    }
    // With supportssh off, the backup rows expect no call to S95sshd.sh; the backup stop test
    // further down turns it on and expects a restart.
    Appliance().Info(info).Defaults({{"supportssh", "no"}});
    // Both files have to exist before the call, or finding them gone afterwards would prove
    // nothing.
    WriteFile(kNavix, "");
    WriteFile("/tmp/do_recover.chk", "");
    // The flags are the record's fourth field. A row with flags -1 builds the record too, but
    // passes a null pointer in its place.
    DRAV_NET_SERVICE_INFO rec = {0, 0, 0, c.flags};
    EXPECT_EQ(c.result, QLIBNetService(c.mask, c.action, c.flags >= 0 ? &rec : nullptr));
    std::vector<std::string> want = c.calls;
    // With a record the plug-ins run around the whole action: "--pre" comes first with result 0,
    // as nothing has been done yet, and "--post" comes last with the value the call returns. This
    // holds even if nothing else runs: the unknown action 5 with flags 4 expects just "plugin
    // --pre 0 0 1 5 0" and "plugin --post 0 0 1 5 0".
    if (c.flags >= 0) {
        want.insert(want.begin(), Plugin("--pre", c.flags, c.action, 0));
        want.push_back(Plugin("--post", c.flags, c.action, c.result));
    }
    EXPECT_EQ(want, Calls());
    EXPECT_EQ(!c.navixCleared, Exists(kNavix));
    // Only a stop of mask bit 16 clears the recovery marks.
    EXPECT_EQ((c.mask & 0x10000) == 0 || c.action != 1, Exists("/tmp/do_recover.chk"));
}

// The row's words as a test name: "samba restart" is SambaRestart.
std::string RowName(const ::testing::TestParamInfo<Case> &info) {
    // Test names may not hold spaces or punctuation, so those are dropped and the next letter is
    // raised to keep the words apart. "bits 24 and 27 to 30 select nothing" becomes
    // Bits24And27To30SelectNothing.
    std::string name;
    bool upper = true;
    for (const char *p = info.param.what; *p != '\0'; ++p) {
        // The cast is needed because isalnum and toupper are undefined for negative values, which
        // a plain char can hold.
        if (!isalnum(static_cast<unsigned char>(*p))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(toupper(static_cast<unsigned char>(*p))) : *p;
        upper = false;
    }
    return name;
}

// A row is run alone by its full name, for example
// Table/NetServiceMask.ActsByMaskInTheTableOrder/SambaRestart.
INSTANTIATE_TEST_SUITE_P(Table, NetServiceMask, ::testing::ValuesIn(MaskCases()), RowName);

// A stop of mask bit 16 clears root's own recovery marks only: what an
// account left at their names in /tmp is its own, and stays.
TEST(NetService, RecoveryMarksAreClearedOnlyAsRootsOwn) {
    testsupport::InstallSandboxPs();
    InstallStandIns({});
    Appliance().Info({{"runsamba", "yes"}}).Defaults({{"supportssh", "no"}});
    const char *const marks[] = {"/tmp/do_recover.chk", "/tmp/do_recover_status.chk"};
    const testsupport::Victim victim;
    // Goes through every kind of planted entry, putting one at both names each time, and requires
    // the stop to leave them as they were.
    for (testsupport::Plant plant : testsupport::kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        std::vector<ino_t> planted;
        for (const char *mark : marks) {
            // Clears what the previous round left, whether file, folder or link; a link is removed
            // itself and its target is not touched.
            std::filesystem::remove_all(mark);
            testsupport::PlantAt(plant, mark, victim.Path());
            struct stat st;
            // lstat looks at the entry and not at what a link points to, so the inode kept here is
            // that of the plant. The test stops if this fails, since there would be nothing to
            // compare with later.
            ASSERT_EQ(lstat(mark, &st), 0) << mark;
            planted.push_back(st.st_ino);
        }
        (void)QLIBNetService(0x10000, 1, nullptr);
        // The inode is compared as well as existence, so an entry that was deleted and made anew
        // under the same name is noticed.
        for (size_t i = 0; i < 2; ++i) {
            struct stat st;
            ASSERT_EQ(lstat(marks[i], &st), 0) << marks[i] << ": the account's entry is its own";
            EXPECT_EQ(st.st_ino, planted[i]) << marks[i];
        }
        // Checked in every round, as one victim serves all kinds of plant and a later round could
        // not tell which kind had harmed it.
        victim.ExpectKept();
    }
    // The counterpart of the loop above: the same names, now plain files written by the test
    // itself, must go. Without it a stop that cleared nothing at all would pass. The last round's
    // plants are still there and have to be removed first.
    for (const char *mark : marks) {
        std::filesystem::remove_all(mark);
        WriteFile(mark, "");
    }
    (void)QLIBNetService(0x10000, 1, nullptr);
    for (const char *mark : marks) EXPECT_FALSE(Exists(mark)) << mark;
}

TEST(NetService, NetworkBackupStopCancelsTheRunningTasksFirst) {
    InstallStandIns({});
    // The canceller exits 3, and yet both stop scripts are expected to run and the result is still
    // 0x80: its failure does not hold up the stop.
    Appliance()
        .Info({{"runnetbkp", "yes"}})
        .Defaults({{"supportssh", "yes"}})
        .StandIn("/usr/drav/bin/backup_taskcancel_all", "exit 3");
    EXPECT_EQ(0x80, QLIBNetService(0x100, 1, nullptr));
    EXPECT_EQ((std::vector<std::string>{"backup_taskcancel_all", "S84rsyncd.sh stop",
                                        "S85dravnetbkpd.sh stop", "S95sshd.sh restart"}),
              Calls());
}

// Reloads everything once with good pid files, then repeats the same call with unusable ones. The
// fake daemons live through both halves, so their hangup counts add up over the whole test.
TEST(NetService, ReloadsSignalThePidsOfTheirPidFiles) {
    testsupport::InstallSandboxPs();
    InstallStandIns({});
    Appliance().Info({{"runsamba", "yes"}, {"domainjoined", "YES"}, {"runafp", "yes"}});
    FakeProcess sys("httpd-sys"), webdav("httpd-webdav"), crond("crond");
    FakeProcess nmbd("nmbd"), smbd("smbd"), winbindd("winbindd"), afpd("afpd");
    auto pidFile = [](const char *path, const FakeProcess &p) {
        WriteFile(path, std::to_string(p.Pid()) + "\n");
    };
    pidFile("/var/run/httpd-sys.pid", sys);
    // One of the three web servers has an unusable pid file. Their shared bit 0x200 is still
    // expected, on the strength of the other two.
    WriteFile("/var/run/httpd-user.pid", "abc\n");
    pidFile("/var/run/httpd-webdav.pid", webdav);
    pidFile("/var/run/crond.pid", crond);
    pidFile("/var/run/nmbd.pid", nmbd);
    pidFile("/var/run/smbd.pid", smbd);
    pidFile("/var/run/winbindd.pid", winbindd);
    pidFile("/var/run/afpd.pid", afpd);
    // An AFP reload needs this file; FileServiceReload below leaves it out and expects no AFP bit.
    WriteFile("/usr/drav/etc/afpd.conf", "- -notcp -ddp\n");
    // The mask names afp, samba, cron and the three web servers. The result is 0x1 for afp, 0x4
    // for samba, 0x200 once for the web servers and 0x4000 for cron.
    EXPECT_EQ(0x1 | 0x4 | 0x200 | 0x4000,
              QLIBNetService(0x1 | 0x4 | 0x40 | 0x8 | 0x80000000 | 0x400000, 4, nullptr));
    // Signals sent by pid are not commands and leave no trace in the call log, so they are counted
    // by the fake processes; papd is reached through killall and does show up.
    EXPECT_EQ(std::vector<std::string>{"killall -HUP papd"}, Calls());
    // Exactly one hangup each: samba's single bit covers nmbd, smbd and winbindd, and none of them
    // may be signalled twice.
    for (const FakeProcess *p : {&sys, &webdav, &crond, &nmbd, &smbd, &winbindd, &afpd})
        EXPECT_EQ(1, p->Hangups()) << p->Pid();

    // Pid files that name no daemon signal nothing and count as failed.
    struct Bad {
        const char *content;  // nullptr: no file
    } bad[] = {{"-1\n"}, {"1\n"}, {"abc\n"}, {""}, {nullptr}};
    // Numbers that parse are the dangerous ones: kill() with -1 reaches every process the caller
    // may signal, and 1 is init. The other contents are no number, an empty file and no file.
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.content != nullptr ? b.content : "(none)");
        for (const char *path :
             {"/var/run/httpd-sys.pid", "/var/run/httpd-user.pid", "/var/run/httpd-webdav.pid",
              "/var/run/crond.pid", "/var/run/nmbd.pid", "/var/run/smbd.pid",
              "/var/run/winbindd.pid", "/var/run/afpd.pid"}) {
            if (b.content == nullptr)
                (void)unlink(path);
            else
                WriteFile(path, b.content);
        }
        (void)unlink(testsupport::kCallLog);
        EXPECT_EQ(0, QLIBNetService(0x1 | 0x4 | 0x40 | 0x8 | 0x80000000 | 0x400000, 4, nullptr));
        // The papd killall is gone as well, although afpd.conf is still in place: it does not run
        // when afpd itself could not be signalled.
        EXPECT_EQ(std::vector<std::string>{}, Calls());
    }
    // Still one, the hangup from the first half, so none of the five rounds reached a daemon.
    for (const FakeProcess *p : {&sys, &webdav, &crond, &nmbd, &smbd, &winbindd, &afpd})
        EXPECT_EQ(1, p->Hangups()) << p->Pid();
}

TEST(NetService, NfsReloadExportsAgainWhileItsThreadsRun) {
    testsupport::InstallSandboxPs();
    InstallStandIns({});
    // The brackets are how ps shows a kernel thread. No pid file is written, so the threads have
    // to be found by name; without them the table's nfs reload row expects the same 0x40000 but no
    // exportfs call.
    FakeProcess nfsd("[nfsd]");
    EXPECT_EQ(0x40000, QLIBNetService(0x8000, 4, nullptr));
    EXPECT_EQ(std::vector<std::string>{"exportfs -ar"}, Calls());
}

TEST(NetService, FileServiceReload) {
    testsupport::InstallSandboxPs();
    InstallStandIns({});
    // These settings leave nothing to run, yet SFTP's 0x10000000 and NFS's 0x40000 are reported:
    // for these two, having nothing to signal does not count as a failure.
    Appliance().Info({{"runsamba", "no"}, {"runftpd", "no"}, {"sftpPort", "2222"}});
    // AFP without its configuration, Samba and FTP off, SFTP on its own port
    // without servers, NFS without threads.
    EXPECT_EQ(0x10000000 | 0x40000, DRAVFileServiceReload());
    EXPECT_EQ(std::vector<std::string>{}, Calls());
}

TEST(NetService, BadParametersAndPluginSetUp) {
    testsupport::LogCapture log;
    DRAV_NET_SERVICE_INFO none = {7, 7, 7, 0};
    // With mask 0, a record whose flags are 0 is as bad as no record, whatever its other fields
    // hold. The cast gives both list elements one type, which the braced list needs.
    for (DRAV_NET_SERVICE_INFO *info : {static_cast<DRAV_NET_SERVICE_INFO *>(nullptr), &none}) {
        // Reset in each round, so that the code read afterwards comes from this call and not from
        // the one before.
        QLIBCErrSet(0);
        EXPECT_EQ(-1, QLIBNetService(0, 2, info));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
    EXPECT_TRUE(log.Has(R"(QLIBNetService\(\d+\):  bad parameter)"));

    // Plug-ins that cannot be collected: nothing is touched.
    InstallStandIns({});
    (void)unlink("/usr/libexec/service/record");
    (void)rmdir("/usr/libexec/service");
    // A plain file in the folder's place makes collecting the plug-ins fail. The recording plug-in
    // has to go first, because rmdir removes only an empty folder.
    WriteFile("/usr/libexec/service", "not a folder\n");
    // Flags 1 make this a valid request, so the -1 comes from the plug-ins. Samba's start was
    // asked for too and must not have run.
    DRAV_NET_SERVICE_INFO rec = {0, 0, 0, 1};
    EXPECT_EQ(-1, QLIBNetService(0x4, 2, &rec));
    EXPECT_EQ(std::vector<std::string>{}, Calls());
    EXPECT_TRUE(log.Has(R"(net_service\.cpp:\d+ Fail to do plugin init\[0x[0-9A-F]{4} .*\])"));
}

TEST(NetService, SecondCallerFailsAfterFiveSeconds) {
    InstallStandIns({});
    testsupport::LogCapture log;
    testsupport::NamedLockHolder other(0x1000006);
    // Without the lock really held the call would simply go through, so the test stops here
    // instead of measuring a wait that never happened.
    ASSERT_TRUE(other.Held());
    // The steady clock does not jump when the system time is set, which would spoil the measured
    // wait.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, QLIBNetService(0x4, 2, nullptr));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The bounds sit around the five seconds: half a second less for imprecise timing, three more
    // for a busy machine. A call that gave up at once or waited without end would miss them.
    EXPECT_GE(waited, 4.5);
    EXPECT_LT(waited, 8.0);
    // The samba start never ran, so the lock is taken before any script is touched.
    EXPECT_EQ(std::vector<std::string>{}, Calls());
    EXPECT_TRUE(log.Has(R"(QLIBNetService\(\d+\): lock failed)"));
}

}  // namespace
