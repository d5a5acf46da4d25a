// FTP and SFTP settings from the system information file and the chroot file,
// the switches through the start script stand-ins, and the SFTP reload that
// signals fake servers by their command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/containers.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/processes.h"

using testsupport::Appliance;
using testsupport::FakeProcess;
using testsupport::Items;
using testsupport::KeyValues;
using testsupport::WriteFile;

namespace {

// One row of the settings table: the keys put into the information file and what the FTP and SFTP
// readers must give for them. Both results default to 0, so a row names a result when that read
// must fail.
struct SettingsCase {
    const char *what;
    KeyValues info = {};
    int ftpResult = 0;
    // Compared when the FTP read succeeds; the rows with a failing FTP read hold "" here as a
    // filler.
    const char *port;
    int sslMode = 0;
    int sftpResult = 0;
    // Compared after a failed SFTP read as well, so the failing rows rely on the default: the
    // record must then hold port 0.
    int sftpPort = 0;
    const char *anonymousRoot = nullptr;  // nullptr: none
};

// Both readers run on the same keys because their failures are linked one way: an FTP port of
// eight characters or an overlong anonymous root fails the SFTP read too, while an overlong SFTP
// port leaves the FTP record readable.
TEST(Ftp, SettingsGiveBothRecords) {
    // Several rows sit on a limit or a fallback. An empty FTP port gives "21", and a missing or
    // "0" SFTP port gives 22. For the SSL mode, plain is 1, secure only is 2 and both is 3, while
    // an unknown word or a switched-off FTP service gives 0. If ftpenablessl is missing or empty,
    // the older key ftponlyssl decides: "yes" gives 2, no such key gives 3.
    const SettingsCase cases[] = {
        {.what = "nothing set", .port = "21", .sftpPort = 22},
        {.what = "port of seven characters",
         .info = {{"ftpport", "1234567"}},
         .port = "1234567",
         .sftpPort = 22},
        {.what = "port of eight characters",
         .info = {{"ftpport", "12345678"}},
         .ftpResult = -1,
         .port = "",
         .sftpResult = -1},
        {.what = "empty port", .info = {{"ftpport", ""}}, .port = "21", .sftpPort = 22},
        {.what = "ssl both",
         .info = {{"runftpd", "yes"}, {"ftpenablessl", "Both"}},
         .port = "21",
         .sslMode = 3,
         .sftpPort = 22},
        {.what = "ssl maybe",
         .info = {{"runftpd", "yes"}, {"ftpenablessl", "maybe"}},
         .port = "21",
         .sftpPort = 22},
        {.what = "ssl plain",
         .info = {{"runftpd", "YES"}, {"ftpenablessl", "NoSecure"}},
         .port = "21",
         .sslMode = 1,
         .sftpPort = 22},
        {.what = "ssl secure only",
         .info = {{"runftpd", "yes"}, {"ftpenablessl", "onlysecure"}},
         .port = "21",
         .sslMode = 2,
         .sftpPort = 22},
        {.what = "older form, secure only",
         .info = {{"runftpd", "yes"}, {"ftponlyssl", "yes"}},
         .port = "21",
         .sslMode = 2,
         .sftpPort = 22},
        {.what = "older form",
         .info = {{"runftpd", "yes"}, {"ftpenablessl", ""}},
         .port = "21",
         .sslMode = 3,
         .sftpPort = 22},
        {.what = "ftp off",
         .info = {{"runftpd", "no"}, {"ftpenablessl", "both"}},
         .port = "21",
         .sftpPort = 22},
        {.what = "sftp port 0", .info = {{"sftpPort", "0"}}, .port = "21", .sftpPort = 22},
        {.what = "sftp port 2222",
         .info = {{"sftpPort", "2222"}, {"runsftp", "Yes"}},
         .port = "21",
         .sftpPort = 2222},
        {.what = "sftp port too long",
         .info = {{"sftpPort", "1234567890123456"}},
         .port = "21",
         .sftpResult = -1},
        {.what = "anonymous root",
         .info = {{"ftpanonymousroot", "/volume1/public"}},
         .port = "21",
         .sftpPort = 22,
         .anonymousRoot = "/volume1/public"},
        {.what = "anonymous root too long",
         .info = {{"ftpanonymousroot", std::string(492, 'r')}},
         .ftpResult = -1,
         .port = "",
         .sftpResult = -1},
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.what);
        Appliance().Info(c.info);
        // The record is deliberately left without values, so the checks below hold only if the
        // reader itself fills in the defaults.
        DRAV_FTP_CONFIG ftp;
        EXPECT_EQ(c.ftpResult, DRAVFTPConfigGet(&ftp));
        if (c.ftpResult == 0) {
            EXPECT_STREQ(c.port, ftp.szPort);
            EXPECT_EQ(c.sslMode, ftp.sslMode);
            // A missing root looks different in the two records: here it is an empty string, in
            // the SFTP record a null pointer.
            EXPECT_STREQ(c.anonymousRoot != nullptr ? c.anonymousRoot : "", ftp.szAnonymousRoot);
        }
        DRAV_SFTP_CONFIG sftp;
        // Asked with 1, the call gives the anonymous root and leaves pChrootUsers null; the
        // ChrootUsers test asks with 2 to get the user list.
        EXPECT_EQ(c.sftpResult, DRAVSFTPConfigGet(1, &sftp));
        EXPECT_EQ(c.sftpPort, sftp.port);
        if (c.anonymousRoot == nullptr)
            EXPECT_EQ(nullptr, sftp.szAnonymousRoot);
        else
            EXPECT_STREQ(c.anonymousRoot, sftp.szAnonymousRoot);
        EXPECT_EQ(nullptr, sftp.pChrootUsers);
        // This also runs after a failed read, so the reader has to leave pointers that can be
        // released even when it returns -1. The release must then clear szAnonymousRoot, so that
        // the record keeps no address of freed memory.
        DRAVSFTPConfigFree(&sftp);
        EXPECT_EQ(nullptr, sftp.szAnonymousRoot);
    }

    // Every flag and number lands in its own field.
    Appliance().Info({{"ftp_trans_ext_ip", "yes"},
                      {"ftpflowcontrol", "yes"},
                      {"ftpmaxuploadrate", "100"},
                      {"ftpmaxdownloadrate", "200"},
                      {"ftpanonymouslogin", "yes"},
                      {"ftpanonymouschroot", "yes"},
                      {"ftplowport", "5000"},
                      {"ftphighport", "5010"},
                      {"ftpsupportutf8", "yes"},
                      {"ftpmaxconnperip", "7"},
                      {"ftpxferlog", "yes"},
                      {"ftp_enable_fxp", "no"},
                      {"ftpUserChroot", "yes"},
                      {"runsftp", "yes"}});
    DRAV_FTP_CONFIG ftp;
    ASSERT_EQ(0, DRAVFTPConfigGet(&ftp));
    EXPECT_EQ(1, ftp.externalIP);
    EXPECT_EQ(1, ftp.flowControl);
    // The two rates differ, as do the two passive ports below, so a pair of swapped fields would
    // show.
    EXPECT_EQ(100, ftp.uploadRateLimit);
    EXPECT_EQ(200, ftp.downloadRateLimit);
    EXPECT_EQ(1, ftp.anonymousLogin);
    EXPECT_EQ(1, ftp.anonymousChroot);
    EXPECT_EQ(5000, ftp.passiveLowPort);
    EXPECT_EQ(5010, ftp.passiveHighPort);
    EXPECT_EQ(1, ftp.utf8);
    EXPECT_EQ(7, ftp.connectionsPerAddress);
    EXPECT_EQ(1, ftp.transferLog);
    // The one switch set to "no" among those set to "yes", so a field filled from a neighbour's
    // key would be noticed.
    EXPECT_EQ(0, ftp.fxp);
    EXPECT_EQ(1, ftp.userChroot);
    DRAV_SFTP_CONFIG sftp;
    ASSERT_EQ(0, DRAVSFTPConfigGet(1, &sftp));
    // Apart from runsftp, the flags checked here come from the same FTP keys as above:
    // ftpUserChroot, the two anonymous keys and ftpxferlog serve both services.
    EXPECT_EQ(1, sftp.enabled);
    EXPECT_EQ(1, sftp.userChroot);
    EXPECT_EQ(1, sftp.anonymousLogin);
    EXPECT_EQ(1, sftp.anonymousChroot);
    EXPECT_EQ(1, sftp.transferLog);
    DRAVSFTPConfigFree(&sftp);
    DRAVSFTPConfigFree(nullptr);

    // Without the file nothing can be read.
    (void)unlink("/etc/dravinfo.conf");
    // A missing file is an error, whereas a file without the keys gives the defaults, as the row
    // "nothing set" shows. The SFTP record was released above, so reading into it again loses no
    // memory.
    EXPECT_EQ(-1, DRAVFTPConfigGet(&ftp));
    EXPECT_EQ(-1, DRAVSFTPConfigGet(1, &sftp));
    EXPECT_EQ(-1, DRAVFTPFIPSIsEnabled());
    EXPECT_EQ(-1, DRAVSFTPConfigGet(1, nullptr));
}

// The timeout is taken from 1 to 7200 seconds. A number outside that, such as 0 or 7201, becomes
// 300 with a log line; a missing or empty key becomes 300 silently.
TEST(Ftp, TimeoutAndSingleSwitches) {
    struct Case {
        const char *value;  // nullptr: no key
        int seconds;
        bool logged;
    } cases[] = {
        {"0", 300, true},      {"7200", 7200, false}, {"7201", 300, true},
        {nullptr, 300, false}, {"", 300, false},      {"1", 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(absent)");
        KeyValues info;
        if (c.value != nullptr) info.push_back({"ftptimeout", c.value});
        Appliance().Info(info);
        // A capture of its own for each row keeps the warning for "0" from being counted for
        // "7200", where its absence is checked.
        testsupport::LogCapture log;
        EXPECT_EQ(c.seconds, DRAVFTPTimeoutGet());
        EXPECT_EQ(c.logged, log.Has(R"(ftp_settings\.cpp:\d+ FTP timeout setting \d+ is out of )"
                                    R"(range, set it to default value to run ftpd\.)"));
    }
    // The umask and ASCII keys take turns in the two settings, so a query that reads the other
    // one's key fails in both. The query whose key is missing must answer 0.
    Appliance().Info({{"ftp_enable_umask", "yes"}, {"ftp_enable_fips", "YES"}});
    EXPECT_EQ(1, DRAVFTPUmaskIsEnabled());
    EXPECT_EQ(0, DRAVFTPAsciiModeIsEnabled());
    EXPECT_EQ(1, DRAVFTPFIPSIsEnabled());
    Appliance().Info({{"ftp_enable_ascii_mode", "yes"}, {"ftp_enable_fips", "no"}});
    EXPECT_EQ(0, DRAVFTPUmaskIsEnabled());
    EXPECT_EQ(1, DRAVFTPAsciiModeIsEnabled());
    EXPECT_EQ(0, DRAVFTPFIPSIsEnabled());
}

// The file has four lines, of which the comment and the blank one give no user. The name with a
// domain counts only while enableduserhome is "yes", so the same file gives one user in the first
// row and two in the second.
TEST(Ftp, ChrootUsers) {
    testsupport::MakeDirs("/usr/drav/etc");
    struct Case {
        const char *userHome;
        std::vector<std::string> users;
    } cases[] = {
        {"no", {"alice"}},
        {"yes", {"alice", "CORP\\carol"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.userHome);
        Appliance().Info({{"enableduserhome", c.userHome}});
        WriteFile("/usr/drav/etc/ftpchroot.conf", "alice\n#bob\n\nCORP\\carol\n");
        QLIBSZLIST *list = QLIBCSzListAlloc(1024);
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(static_cast<int>(c.users.size()), DRAVFTPChrootUserEnum(&list));
        EXPECT_EQ(c.users, Items(list));
        // The names stay in the order of the file, and the list must not be marked as sorted.
        EXPECT_EQ(QLIBC_SZLIST_UNSORTED, list->sortMode);
        QLIBCSzListFree(list);
        DRAV_SFTP_CONFIG sftp;
        ASSERT_EQ(0, DRAVSFTPConfigGet(2, &sftp));
        // The same names come back through the SFTP record, whose own release call is used for
        // them.
        EXPECT_EQ(c.users, Items(sftp.pChrootUsers));
        DRAVSFTPConfigFree(&sftp);
    }
    QLIBSZLIST *list = QLIBCSzListAlloc(1024);
    (void)unlink("/usr/drav/etc/ftpchroot.conf");
    // No chroot file means no such users, which is a valid answer of 0; a missing list to put them
    // in is an error.
    EXPECT_EQ(0, DRAVFTPChrootUserEnum(&list));
    EXPECT_EQ(-1, DRAVFTPChrootUserEnum(nullptr));
    QLIBCSzListFree(list);
    QLIBSZLIST *none = nullptr;
    EXPECT_EQ(-1, DRAVFTPChrootUserEnum(&none));
    // A chroot file that cannot be read: no list, still an answer.
    testsupport::MakeDirs("/usr/drav/etc/ftpchroot.conf");
    DRAV_SFTP_CONFIG sftp;
    // A folder at the file's path makes the read fail even for root, whom file modes would not
    // stop.
    EXPECT_EQ(0, DRAVSFTPConfigGet(2, &sftp));
    EXPECT_EQ(nullptr, sftp.pChrootUsers);
}

// The range begins at 55536 and its length follows maxservices. "100" gives 55541, which is 6
// ports; a missing or empty key gives 8 ports. With "31" the last port is 55535, one below the
// first, so the range is empty.
TEST(Ftp, DefaultPassiveRange) {
    struct Case {
        const char *maxServices;  // nullptr: no key
        int last;
    } cases[] = {{"100", 55541}, {nullptr, 55543}, {"", 55543}, {"31", 55535}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxServices != nullptr ? c.maxServices : "(absent)");
        KeyValues defaults;
        if (c.maxServices != nullptr) defaults.push_back({"maxservices", c.maxServices});
        Appliance().Defaults(defaults);
        int range[2] = {0, 0};
        EXPECT_EQ(0, DRAVFTPDefaultPasvPortGet(range));
        EXPECT_EQ(55536, range[0]);
        EXPECT_EQ(c.last, range[1]);
    }
    // The code is cleared first, so the one read afterwards must come from the call with the null
    // pointer.
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVFTPDefaultPasvPortGet(nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

// Gives the key's value from the information file; a missing key, an empty value and an unreadable
// file all give "".
std::string Info(const char *key) {
    char v[64] = "";
    return QLIBCFileGetKeyValue("/etc/dravinfo.conf", key, v, sizeof(v), 0) > 0 ? v : "";
}

TEST(Ftp, SwitchesAndRunningTests) {
    testsupport::InstallSandboxPs();
    // The first script exits with 5 and the expected result is still 0: once the script could be
    // run, its exit status does not decide the result.
    struct Case {
        int enable = 0;
        const char *body;
        int rc = 0;
        const char *runftpd;
        const char *word;
    } cases[] = {
        {.enable = 1, .body = "exit 5", .runftpd = "yes", .word = "start"},
        {.body = "exit 0", .runftpd = "no", .word = "stop"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.enable);
        // The switch starts out opposite to the wanted state, so the call has to change it. The
        // call log is then removed, which leaves Calls() with this row's script run alone.
        Appliance()
            .Info({{"runftpd", c.enable ? "no" : "yes"}})
            .StandIn("/usr/drav/etc/rc.d/S99ftpd.sh", c.body);
        (void)unlink(testsupport::kCallLog);
        EXPECT_EQ(c.rc, DRAVFTPServiceAction(c.enable));
        EXPECT_EQ(c.runftpd, Info("runftpd"));
        EXPECT_EQ(c.enable, DRAVFTPIsEnabled());
        EXPECT_EQ(
            (std::vector<std::vector<std::string>>{{"/usr/drav/etc/rc.d/S99ftpd.sh", c.word}}),
            Appliance::Calls());
    }
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVFTPServiceAction(2));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    (void)unlink("/usr/drav/etc/rc.d/S99ftpd.sh");
    // Without the script the action fails, unlike the script above that ran and reported 5.
    EXPECT_EQ(-1, DRAVFTPServiceAction(1));

    // Running: switched on and a process of that name.
    Appliance().Info({{"runftpd", "yes"}, {"runsftp", "yes"}, {"sftpPort", "2222"}});
    // Switched on but without a process: the setting alone is not enough.
    EXPECT_EQ(0, DRAVFTPIsRunning());
    EXPECT_EQ(0, DRAVSFTPIsRunning());
    {
        // Both fakes live until the end of this block, so the next block starts without an SFTP
        // server.
        FakeProcess ftpd("ftpd"), sftpd("sftpd: internal-sftp");
        EXPECT_EQ(1, DRAVFTPIsRunning());
        EXPECT_EQ(1, DRAVFTPRunningGet());
        EXPECT_EQ(1, DRAVSFTPIsRunning());
        // The processes still run here and only the switches change, so the answers must turn to 0
        // because of the settings.
        Appliance().Info({{"runftpd", "no"}, {"runsftp", "no"}, {"sftpPort", "2222"}});
        EXPECT_EQ(0, DRAVFTPIsRunning());
        EXPECT_EQ(0, DRAVSFTPIsRunning());
    }
    {
        // On port 22 the SSH daemon is the server.
        Appliance().Info({{"runsftp", "yes"}});
        // No sftpPort is set, so port 22 applies. With no sshd started yet the answer is 0, and
        // the fake below turns it to 1.
        EXPECT_EQ(0, DRAVSFTPIsRunning());
        FakeProcess sshd("/usr/sbin/sshd");
        EXPECT_EQ(1, DRAVSFTPIsRunning());
    }
    (void)unlink("/etc/dravinfo.conf");
    testsupport::LogCapture log;
    // An unreadable configuration counts as not running: the answer is 0 and not -1, and the log
    // tells the difference.
    EXPECT_EQ(0, DRAVSFTPIsRunning());
    EXPECT_TRUE(log.Has(R"(ftputil_sftp_service \(\d+\) Failed to get SFTP original config\.)"));
}

// Actions 1, 2 and 3 start, stop and restart through the script, whose exit status of 4 is not
// passed on. Action 0 reloads, and its way depends on the port: a direct signal on a port of its
// own, the SSH tool on port 22.
TEST(Sftp, ActionsAndTheReloadOnItsOwnPort) {
    testsupport::InstallSandboxPs();
    Appliance()
        .Info({{"sftpPort", "2222"}})
        .StandIn("/usr/drav/etc/rc.d/S99sftpd.sh", "exit 4")
        .StandIn("/usr/drav/bin/dravsshdutils");
    (void)unlink(testsupport::kCallLog);
    for (int action : {1, 2, 3}) EXPECT_EQ(0, DRAVSFTPServiceAction(action));
    EXPECT_EQ(
        (std::vector<std::vector<std::string>>{{"/usr/drav/etc/rc.d/S99sftpd.sh", "start"},
                                               {"/usr/drav/etc/rc.d/S99sftpd.sh", "stop"},
                                               {"/usr/drav/etc/rc.d/S99sftpd.sh", "restart"}}),
        Appliance::Calls());
    testsupport::LogCapture log;
    EXPECT_EQ(-1, DRAVSFTPServiceAction(4));
    EXPECT_TRUE(log.Has(R"(sftp_service_action\.cpp:\d+ Unknown action: 4)"));

    // Only servers whose command line begins with "sftpd:" and holds
    // "internal-sftp", its arguments read as one line.
    FakeProcess plain("sftpd: internal-sftp"), parted("sftpd:", "internal-sftp");
    // Each of these breaks one condition: other lacks "internal-sftp", late has text before
    // "sftpd:", and ssh begins with another name.
    FakeProcess other("sftpd: sftp-server"), late("x sftpd: internal-sftp");
    FakeProcess ssh("sshd: internal-sftp");
    (void)unlink(testsupport::kCallLog);
    EXPECT_EQ(0, DRAVSFTPServiceAction(0));
    EXPECT_EQ(1, plain.Hangups());
    EXPECT_EQ(1, parted.Hangups());
    EXPECT_EQ(0, other.Hangups());
    EXPECT_EQ(0, late.Hangups());
    EXPECT_EQ(0, ssh.Hangups());
    // On its own port the reload signals the servers directly and runs neither the script nor the
    // tool.
    EXPECT_TRUE(Appliance::Calls().empty());

    // On port 22 the SSH daemon is told through its tool.
    Appliance().Info({{"sftpPort", "22"}});
    EXPECT_EQ(0, DRAVSFTPServiceAction(0));
    EXPECT_EQ(
        (std::vector<std::vector<std::string>>{{"/usr/drav/bin/dravsshdutils", "--hup", "sftpd"}}),
        Appliance::Calls());
    // Still the one hang-up from before: on port 22 the servers are not signalled directly, even
    // though matching ones are running.
    EXPECT_EQ(1, plain.Hangups());
    (void)unlink("/usr/drav/bin/dravsshdutils");
    // A tool or script that cannot be run is a failure, for the reload as for the restart below.
    EXPECT_EQ(-1, DRAVSFTPServiceAction(0));
    (void)unlink("/usr/drav/etc/rc.d/S99sftpd.sh");
    EXPECT_EQ(-1, DRAVSFTPServiceAction(3));
    EXPECT_TRUE(log.Has(R"(sftp_service_action\.cpp:\d+ Failed restart SFTP\. \[0x2A00 .*)"));
}

}  // namespace
