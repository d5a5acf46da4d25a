// The steps that go through the network, service, share and scheduler
// operations: DNS, TFTP, the guest network, backup tasks and their schedules,
// and the marks of folder-based backups. Each case: the fixture, the step, its
// result and log lines, the changes (and stand-in calls) against a golden dump,
// the cron daemon's signals; then the step again, which changes nothing more.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dravschedgetter.h"
#include "dravschedsetter.h"
#include "support/appliance.h"
#include "support/child.h"
#include "support/files.h"
#include "support/hermetic.h"
#include "support/log_capture.h"
#include "support/sched_fixture.h"
#include "support/share_fixture.h"
#include "support/tree.h"
#include "updater/configupdate/configupdate.h"

using testsupport::Dir;
using testsupport::File;
using testsupport::TreeChange;

namespace {

// The same value is laid on disk and given to each snapshot of a table row, so the first dump and
// the rerun's comparison look at the same folders.
const testsupport::HermeticRoots kRoots = {{"/etc", "/volume1"}, {"/etc.defaults", "/usr/drav"}};
constexpr const char kCrontab[] = "/etc/crontab";
constexpr const char kHead[] = "#minute\thour\tmdays\tmonth\twdays\twho\tcommand\n";
constexpr const char kLocal[] = "/etc/dravlocalbkp.conf";
constexpr const char kNet[] = "/etc/dravnetbkp.conf";
constexpr const char kS3[] = "/etc/dravnetbkps3.conf";
constexpr const char kLun[] = "/usr/drav/etc/lunbkp/lunbkptask.conf";
constexpr const char kInfo[] = "/etc/dravinfo.conf";
constexpr const char kDefaults[] = "/etc.defaults/dravinfo.conf";
constexpr const char kLbr0[] = "/etc/sysconfig/network-scripts/ifcfg-lbr0";
constexpr const char kGbr[] = "/etc/sysconfig/network-scripts/ifcfg-gbr";

// Rows fill this with designated initializers, which must follow the order of the members; a new
// member goes where the rows can still name it in order. The defaults let a row give only what
// differs from a quiet success: result 0, no log line, no signal.
struct Case {
    const char *name;
    int (*step)(void);
    std::vector<TreeChange> in = {};
    int rc = 0;
    std::vector<std::string> logs = {};  // regular expressions, each matching some line
    bool hup = false;                    // the cron daemon was told
    // Runs after the files of "in" are on disk and before the first snapshot, so what it writes
    // belongs to the starting state and not to the dumped changes.
    void (*prepare)() = nullptr;         // more fixture, written by the subsystems
    // Kept apart from rc because a failure need not repeat: "DomainDnsRejected" expects -1 and
    // then 0, while "TftpServiceConfPortTaken" finds the port still taken and expects -1 both
    // times.
    int rcAgain = 0;                     // the result of the second run
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

// The row's name is also its golden's file name, so renaming a row means renaming its golden.
std::string GoldenPath(const char *name) {
    return std::string(PROJECT_SOURCE_DIR) + "/tests/updater/golden/service_steps/" + name + ".txt";
}

// Puts brackets around each argument so that the golden shows where one ends: the arguments "-a"
// and "t 1" give " [-a] [t 1]", which differs from the three arguments "-a", "t" and "1".
std::string CallsDump() {
    std::string s;
    for (const auto &call : testsupport::Appliance::Calls()) {
        s += "call:";
        for (const auto &arg : call) s += " [" + arg + "]";
        s += "\n";
    }
    return s;
}

// Tasks an older release stored for two backups: commands of the old form, not
// run beside other tasks.
void OldBackupTasks() {
    // The ids set here are the ones the "BackupSchedules" row refers to: section "t1" holds
    // schedule_id 1 and "n$1" holds 2. That row's "gone" names 9, which is not stored here.
    schedtest::Task local = schedtest::DailyTask(2, 0, "/usr/drav/bin/dravlocalbkp -a \"t1\"");
    local->id = 1;
    // The "$1" stands bare between double quotes, where a shell would put its first positional
    // parameter in place of the name's own text.
    schedtest::Task net = schedtest::DailyTask(3, 0, "/usr/drav/bin/dravnetbkp -a \"n$1\"");
    net->id = 2;
    schedtest::WriteTaskFile(schedtest::kTaskFile, {local.get(), net.get()});
}

// The task that the backup task step saves for the local backup "t1" (its name,
// command, application and action), stored by a run cut short before the id
// was recorded in the backup's section.
void UnrecordedLocalTask() {
    // Time and command agree with the crontab line "0 2 * * *" of the two rows that use this. In
    // one no backup names id 1, so the task can be taken up; in the other "n1" already names it.
    schedtest::Task task = schedtest::DailyTask(2, 0, "/usr/drav/bin/dravlocalbkp -a \"t1\"");
    task->id = 1;
    strcpy(task->szName, "t1");
    strcpy(task->szApp, "DRAV.WDK.BackupApp.LocalBackup");
    strcpy(task->szAppName, "#backup:app_name#");
    strcpy(task->szAction, "#tree:leaf_usbbkp#");
    schedtest::WriteTaskFile(schedtest::kTaskFile, {task.get()});
}

// A folder-based backup destination "bk" in the share "photo", whose archive
// database names the rows' folders.
void ArchiveDestination(const std::vector<const char *> &rows) {
    // Returns void because the ASSERT macros below need that. A failed one leaves only this
    // function, and the calling test goes on with whatever was built so far.
    testsupport::ShareAccounts();
    testsupport::WriteFile("/usr/drav/etc/smb.conf",
                           "[global]\n\tworkgroup=WG\n[photo]\n\tpath=/volume1/photo\n");
    // SQLite creates a missing database file but not the folders above it, so "@app" has to exist
    // before the open.
    testsupport::MakeDirs("/volume1/photo/bk/@app");
    testsupport::WriteFile("/volume1/photo/bk/dravbkpinfo.db", "");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open("/volume1/photo/bk/@app/_Drav_NetShareArchive.db", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table share_archive_tb (path text, at integer);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt *insert = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "insert into share_archive_tb values (?, 1);", -1, &insert, nullptr),
        SQLITE_OK);
    // One prepared insert serves the whole list; it has to be reset after each step before new
    // values can be bound. SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so a
    // row's text must live until its step is done.
    for (const char *row : rows) {
        // A null pointer is stored as SQL NULL and has to be bound explicitly: a reset keeps the
        // old bindings, so the row after "/volume1/docs/missing" would otherwise store that path a
        // second time.
        if (row != nullptr)
            (void)sqlite3_bind_text(insert, 1, row, -1, SQLITE_STATIC);
        else
            (void)sqlite3_bind_null(insert, 1);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        (void)sqlite3_reset(insert);
    }
    (void)sqlite3_finalize(insert);
    (void)sqlite3_close(db);
}

// Covers folders that exist in the destination and rows that cannot be marked. The volume part of
// a path gives way to the destination: "/volume1/docs/missing" is looked for as
// "/volume1/photo/bk/docs/missing", which is not there, hence errno 2 in the row's expected log.
void PlainArchive() {
    ArchiveDestination({"/volume1/docs/2020", "/volume1/docs/2021/q1", "/volume1/docs",
                        "/volume1/docs/missing", nullptr, "/elsewhere/docs/x"});
}

std::vector<Case> Cases() {
    // The "/bin/true" line belongs to no backup. It stands beside the backup lines so that a step
    // touching more than its own lines shows up in the dump.
    const std::string cron = std::string(kHead) + "0\t1\t*\t*\t*\troot\t/bin/true\n";
    const std::string gbrConf = "/etc/dhcpd/dhcpd-gbr-gbr.conf";
    const std::string gbrInfo = "/etc/dhcpd/dhcpd-gbr-gbr.info";
    // Shared by the guest network rows except "GuestNetConfNoWifi", which leaves it out to test a
    // machine without this key.
    const TreeChange wifi = File(kDefaults, "support_pci_wifi=\"yes\"\n");
    // "BackupTasks" mixes sections in different states: "t1", "n1" and "lun1" have a crontab line,
    // "t2" and "lun2" have none, "done" already holds id 7 and "s1" holds -1. "empty" has a line
    // but no keys; its failure is logged, yet the step still returns 0.
    return {
        {.name = "DomainDns",
         .step = UpdateDomainDns,
         .in = {File(kInfo, "hostname=\"nas\"\ndomain_dns=\"10.0.0.53\"\n")}},
        {.name = "DomainDnsRejected",
         .step = UpdateDomainDns,
         .in = {File(kInfo, "domain_dns=\"not an address\"\nhostname=\"nas\"\n")},
         .rc = -1},
        {.name = "DomainDnsWithoutKey",
         .step = UpdateDomainDns,
         .in = {File(kInfo, "hostname=\"nas\"\n")}},
        {.name = "TftpServiceConf", .step = UpdateTftpServiceConf},
        {.name = "TftpServiceConfPortTaken",
         .step = UpdateTftpServiceConf,
         .in = {File("/usr/drav/etc/services.d/other.sc",
                     "[OTHER]\ntitle=\"Other\"\ndesc=\"Other\"\nport_forward=\"no\"\n"
                     "dst.ports=\"69/udp\"\n")},
         .rc = -1,
         .logs =
             {"updater_lib:[0-9]+ set section fail! \\(drav_tftpsys.sc, Address already in use\\)"},
         .rcAgain = -1},
        {.name = "GuestNetConf",
         .step = UpdateGuestNetConf,
         .in = {wifi, File(kLbr0, "DEVICE=lbr0\nIPADDR=192.168.1.1\nNETMASK=255.255.255.0\n")}},
        {.name = "GuestNetConfServerOn",
         .step = UpdateGuestNetConf,
         .in = {wifi, File(kLbr0, "IPADDR=10.0.5.1\nNETMASK=255.255.0.0\n"),
                File(gbrInfo, "enable=\"yes\"\n")}},
        {.name = "GuestNetConfBridgeThere",
         .step = UpdateGuestNetConf,
         .in = {wifi, File(kLbr0, "IPADDR=192.168.1.1\nNETMASK=255.255.255.0\n"),
                File(kGbr, "DEVICE=gbr\nIPADDR=1.2.3.4\nNETMASK=255.0.0.0\nTYPE=bridge\n")}},
        {.name = "GuestNetConfWithoutMask",
         .step = UpdateGuestNetConf,
         .in = {wifi, File(kLbr0, "IPADDR=192.168.1.1\n")},
         .logs = {"updater_lib:[0-9]+ Failed to get key NETMASK from file "
                  "/etc/sysconfig/network-scripts/ifcfg-lbr0."}},
        {.name = "GuestNetConfNoWifi",
         .step = UpdateGuestNetConf,
         .in = {File(kLbr0, "IPADDR=192.168.1.1\nNETMASK=255.255.255.0\n")}},
        {.name = "BackupTasks",
         .step = UpdateBackupTasks,
         .in = {File(kCrontab,
                     cron + "0\t2\t*\t*\t*\troot\t/usr/drav/bin/dravlocalbkp -a \"t1\"\n" +
                         "0\t4\t*\t*\t*\troot\t/usr/drav/bin/dravlocalbkp -a \"done\"\n" +
                         "30\t1-13/4\t*\t*\t0,6\troot\t/usr/drav/bin/dravnetbkp -a \"n1\"\n" +
                         "15\t5\t*\t*\t3\troot\t/usr/drav/bin/dravlunbkp --eq \"lun1\"\n" +
                         "15\t6\t*\t*\t*\troot\t/usr/drav/bin/dravlunbkp --eq \"empty\"\n"),
                File(kLocal,
                     "[t1]\n\tdest=\"usb1\"\n[t2]\n\tdest=\"usb2\"\n[done]\n\tschedule_id=\"7\"\n"),
                File(kNet, "[n1]\n\tbkp_folders=\"/a\"\n"),
                File(kS3, "[s1]\n\tschedule_id=\"-1\"\n"),
                File(
                    kLun,
                    "[lun1]\nlunname=l1\nbkp_server=\nbkp_ip=\n[lun2]\nlunname=l2\nbkp_server=srv\n"
                    "[empty]\n")},
         .logs = {"updater_lib:[0-9]+ Failed to get task config, task = empty"},
         .hup = true},
        // The task saved before the id was recorded is taken up: no second task.
        {.name = "BackupTaskSavedBeforeItsId",
         .step = UpdateBackupTasks,
         .in = {File(kCrontab,
                     cron + "0\t2\t*\t*\t*\troot\t/usr/drav/bin/dravlocalbkp -a \"t1\"\n"),
                File(kLocal, "[t1]\n\tdest=\"usb1\"\n")},
         .hup = true,
         .prepare = UnrecordedLocalTask},
        // The same task, but another backup names it: the backup gets a task of its own.
        {.name = "BackupTaskOfAnotherBackup",
         .step = UpdateBackupTasks,
         .in = {File(kCrontab,
                     cron + "0\t2\t*\t*\t*\troot\t/usr/drav/bin/dravlocalbkp -a \"t1\"\n"),
                File(kLocal, "[t1]\n\tdest=\"usb1\"\n"), File(kNet, "[n1]\n\tschedule_id=\"1\"\n")},
         .hup = true,
         .prepare = UnrecordedLocalTask},
        {.name = "BackupTasksWithoutFiles",
         .step = UpdateBackupTasks,
         .in = {File(kCrontab, cron)}},
        {.name = "BackupSchedules",
         .step = UpdateBackupSchedules,
         .in = {File(kLocal,
                     "[t1]\n\tschedule_id=\"1\"\n[t2]\n\tschedule_id=\"-1\"\n[t3]\n\tdest=\"x\"\n"),
                File(kNet, "[n$1]\n\tschedule_id=\"2\"\n[gone]\n\tschedule_id=\"9\"\n"),
                File(kS3, "[s1]\n\tdest=\"bucket\"\n")},
         .logs = {"updater_lib:[0-9]+ Failed to load schedule.",
                  "updater_lib:[0-9]+ UpdateBackupSchedSetting\\(\\) failed, network backup."},
         .prepare = OldBackupTasks},
        {.name = "FolderBkpMeta",
         .step = UpdateFolderBkpMetaStep,
         .in = {Dir("/volume1/photo/bk/docs/2020"), Dir("/volume1/photo/bk/docs/2021/q1"),
                File("/volume1/photo/bk/docs/2021/q1/.MetaUpdate", "", 0600)},
         .logs = {"updater_lib:[0-9]+ Invalid parameter",
                  "updater_lib:[0-9]+ Fail to invoke DRAVShareNamePathGet\\(\\)",
                  "updater_lib:[0-9]+ Fail to invoke QLIBCFileTouch\\(\\) "
                  "\\(/volume1/photo/bk/docs/missing/.MetaUpdate\\) \\(2\\)\\(No such file or "
                  "directory\\)",
                  "updater_lib:[0-9]+ Fail to mark folder base backup"},
         .prepare = PlainArchive},
        {.name = "FolderBkpMetaWithoutShares",
         .step = UpdateFolderBkpMetaStep,
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ Fail to enum share folder",
                  "updater_lib:[0-9]+ Fail to update folder base metadata"},
         .rcAgain = -1},
    };
}

class ServiceStep : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        kRoots.Lay();
        appliance_.Volume("/volume1", 8);
        // A fixed zone and time keep whatever the scheduler derives from the clock the same on
        // each run; the goldens are compared as exact text.
        schedtest::SetNow("UTC0", "2026-01-05 10:00");
    }
    // GoogleTest builds a new fixture object for each row, so rows share no appliance.
    testsupport::Appliance appliance_;
};

}  // namespace

TEST_P(ServiceStep, ChangesItsTreeOnceAndLogs) {
    const Case &c = GetParam();
    schedtest::StandInCron cron;
    testsupport::ApplyToDisk(c.in);
    if (c.prepare != nullptr) c.prepare();
    // Taken only after the files and the prepare function are in place; earlier, the fixture
    // itself would appear in the golden as changes of the step.
    const auto before = testsupport::SnapshotTree(kRoots);
    {
        // The block ends the capture before the second run, so the expected lines must come from
        // the first.
        testsupport::LogCapture log;
        EXPECT_EQ(c.step(), c.rc);
        log.ExpectHasAll(c.logs);
    }
    const auto after = testsupport::SnapshotTree(kRoots);
    const std::string dump = testsupport::TreeDump(before, after) + CallsDump();
    // A missing or different golden is shown whole between markers, for review.
    EXPECT_EQ(testsupport::ReadFile(GoldenPath(c.name)), dump)
        << "=== GOLDEN " << GoldenPath(c.name) << "\n"
        << dump << "=== END\n";
    // Asks only whether a signal came, since signals sent close together can merge into one. It
    // stands before the second run so that a signal from there cannot count.
    EXPECT_EQ(cron.Hups() > 0, c.hup);

    (void)unlink(testsupport::kCallLog);
    EXPECT_EQ(c.step(), c.rcAgain) << "again";
    // Compared with the state after the first run, not the one before it: the rerun has to leave
    // the finished work as it is.
    EXPECT_EQ(testsupport::TreeDiff(after, testsupport::SnapshotTree(kRoots)), "") << "again";
}

INSTANTIATE_TEST_SUITE_P(Rows, ServiceStep, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique, so a row's name must keep to that.
                             return std::string(info.param.name);
                         });

namespace {

// Reads the command back through the scheduler, as stored at the moment of the call. The checks
// are EXPECT because a function that returns a value cannot use ASSERT; the zeroed buffer gives an
// empty command if nothing was written.
std::string StoredCommand(long id) {
    schedtest::Task task = schedtest::NewTask();
    task->backend = -2;
    EXPECT_EQ(DRAVSchedTaskLoad(id, task.get()), 0) << id;
    char cmd[16384] = {0};
    EXPECT_EQ(DRAVSchedTaskGetCmd(cmd, sizeof cmd, task.get()), 0);
    return cmd;
}

// A missing value leaves the buffer empty and gives 0, and a stored "-1" gives -1; the caller's
// check for an id above 0 rejects both.
long ScheduleId(const char *szFile, const char *szSection) {
    char value[64] = {0};
    EXPECT_EQ(QLIBCFileGetSectionValue(szFile, szSection, "schedule_id", value, sizeof value), 0);
    return strtol(value, nullptr, 10);
}

}  // namespace

// A task name that a shell would read as a command substitution and a quote:
// the stored command, run by "sh -c" as the task runner does, gives the backup
// program the name as one argument and runs nothing else; so does the command
// that the schedule step writes again.
TEST(ServiceStepUnsafe, ABackupTaskNameReachesItsProgramAsOneArgument) {
    testsupport::Appliance appliance;
    schedtest::SetNow("UTC0", "2026-01-05 10:00");
    schedtest::StandInCron cron;
    // Holds the four characters that stay special between a shell's double quotes: the quote, the
    // dollar sign, the backquote and the backslash. Each substitution would create a file of its
    // own, which tells the two forms apart.
    const std::string name = "a\"b$(touch /tmp/ran)`touch /tmp/ran2`\\c";
    appliance.StandIn("/usr/drav/bin/dravlocalbkp");
    testsupport::WriteFile(kLocal, "[" + name + "]\n\tdest=\"usb1\"\n");
    testsupport::WriteFile(kCrontab, std::string(kHead) +
                                         "0\t2\t*\t*\t*\troot\t/usr/drav/bin/dravlocalbkp -a \"" +
                                         name + "\"\n");
    testsupport::MakeDirs("/usr/drav/etc");
    ASSERT_EQ(UpdateBackupTasks(), 0);
    const long id = ScheduleId(kLocal, name.c_str());
    ASSERT_GT(id, 0);
    // The new crontab line starts the task by its id, so the program's name may no longer occur;
    // an old line left behind would run the backup twice.
    EXPECT_EQ(testsupport::ReadFile(kCrontab).find("dravlocalbkp"), std::string::npos);
    // The first pass runs the command that the task step stored. The schedule step at the end of
    // the pass writes it again, and the second pass runs that one, so quoting applied twice would
    // show here.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        (void)unlink(testsupport::kCallLog);
        EXPECT_EQ(testsupport::RunChild({"/bin/sh", "-c", StoredCommand(id)}).status, 0);
        const std::vector<std::vector<std::string>> want = {
            {"/usr/drav/bin/dravlocalbkp", "-a", name}};
        EXPECT_EQ(testsupport::Appliance::Calls(), want);
        EXPECT_FALSE(testsupport::Exists("/tmp/ran"));
        EXPECT_FALSE(testsupport::Exists("/tmp/ran2"));
        ASSERT_EQ(UpdateBackupSchedules(), 0);
    }
}

// Archive rows that climb out of the destination, name it absolutely, pass a
// symbolic link to a folder outside, or a mark that is a link to a file outside:
// nothing outside the destination changes, and each is logged.
TEST(ServiceStepUnsafe, ArchiveRowsMarkOnlyInsideTheDestination) {
    kRoots.Lay();
    testsupport::Appliance appliance;
    appliance.Volume("/volume1", 8);
    testsupport::MakeDirs("/volume1/outside/sub");
    testsupport::WriteFile("/volume1/outside/target", "keep", 0600);
    testsupport::MakeDirs("/volume1/photo/bk/docs/in");
    ASSERT_EQ(symlink("/volume1/outside", "/volume1/photo/bk/linked"), 0);
    // A touch that followed this link would change the outside file, whose folder is otherwise
    // never named by this row.
    ASSERT_EQ(symlink("/volume1/outside/target", "/volume1/photo/bk/docs/in/.MetaUpdate"), 0);
    // The second row becomes "bk/docs/../../../outside/sub", which climbs from docs past bk and
    // photo to the real "/volume1/outside/sub". The last names a folder inside the destination,
    // but its doubled slash is refused as well.
    ArchiveDestination({"/volume1/../outside/sub", "/volume1/docs/../../../outside/sub",
                        "/volume1//volume1/outside/sub", "/volume1/linked/sub", "/volume1/docs/in",
                        "/volume1/docs//in"});
    const std::vector<std::string> roots = {"/volume1", "/etc", "/usr/drav"};
    const auto before = testsupport::SnapshotTree(roots);
    testsupport::LogCapture log;
    // Returns 0 although no row could be marked: a bad row is logged and does not fail the whole.
    EXPECT_EQ(UpdateFolderBkpMeta(), 0);
    EXPECT_EQ(testsupport::TreeDiff(before, testsupport::SnapshotTree(roots)), "");
    // Error 40 is ELOOP on Linux, given when a link stands where none may be followed. Its text is
    // matched loosely because it comes from the C library.
    log.ExpectHasAll(
        {"updater_lib:[0-9]+ Invalid archive folder \\(/volume1/photo/bk/../outside/sub/"
         ".MetaUpdate\\)",
         "updater_lib:[0-9]+ Invalid archive folder "
         "\\(/volume1/photo/bk/docs/../../../outside/sub/.MetaUpdate\\)",
         "updater_lib:[0-9]+ Invalid archive folder "
         "\\(/volume1/photo/bk//volume1/outside/sub/.MetaUpdate\\)",
         "updater_lib:[0-9]+ Invalid archive folder \\(/volume1/photo/bk/docs//in/.MetaUpdate\\)",
         "updater_lib:[0-9]+ Fail to invoke QLIBCFileTouch\\(\\) "
         "\\(/volume1/photo/bk/linked/sub/.MetaUpdate\\) \\(40\\)\\(.*\\)",
         "updater_lib:[0-9]+ Fail to invoke QLIBCFileTouch\\(\\) "
         "\\(/volume1/photo/bk/docs/in/.MetaUpdate\\) \\(40\\)\\(.*\\)"});
}

// The services' folders that the TFTP step makes are root's 0755 whatever the
// caller's umask: the files in them are later replaced and removed by path.
TEST(ServiceStepUnsafe, TftpFoldersAreRootsOwnWhateverTheUmask) {
    testsupport::Appliance appliance;
    const struct {
        const char *what;
        bool etcThere;
    } rows[] = {{"the settings folder there", true}, {"no settings folder", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all("/usr/drav/etc");
        if (row.etcThere) testsupport::MakeDirs("/usr/drav/etc");
        // With the usual umask of 022 a folder asked for as 0777 would still come out as 0755 and
        // hide the mistake; with 0 the requested mode shows unchanged.
        const mode_t old = umask(0);
        // EXPECT and not ASSERT, so that a failure still reaches the line that restores the umask
        // for the rest of the process.
        EXPECT_EQ(UpdateTftpServiceConf(), 0);
        (void)umask(old);
        for (const char *dir : {"/usr/drav/etc", "/usr/drav/etc/services.d"})
            EXPECT_EQ(testsupport::ModeOf(dir), 0755u) << dir;
    }
}
