// The road of the update mode, driven through test steps put into its table in
// the places of the real ones: order, progress values, rollback decisions and
// exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "updater/road/update_steps.h"

using testsupport::ReadFile;

namespace {

// The values index kNames and serve as TestStep's template argument, so the order here and in
// kNames must stay the same; kSteps, kept last, is their count.
enum Step {
    kAnalysis,
    kMount,
    kImageTable,
    kBackup,
    kInstall,
    kVerify,
    kRelease,
    kBios,
    kStaging,
    kConfig,
    kSuccess,
    kSteps
};
// These names are both the text recorded in g_events and the keys looked up in g_results. A slot
// left out would be a null pointer, from which no std::string can be built.
const char *const kNames[kSteps] = {"analysis", "mount", "table",   "backup", "install", "verify",
                                    "release",  "bios",  "staging", "config", "success"};

std::map<std::string, int> g_results;     // what a step returns; 0 when absent
std::vector<std::string> g_events;        // steps and road operations, in order
std::vector<std::string> g_progressSeen;  // the progress file as each step found it
int g_mountResult = 0;
int g_restoreResult = 0;
std::string g_patchDir;  // as the first test step found it

std::string Progress() {
    std::string p = ReadFile(UPDT_PROGRESS_FILE);
    // The search starts at index 2, past the colon after the stage letter, so P:30:x gives P:30;
    // with no second colon find returns npos and the whole text is kept.
    return p.substr(0, p.find(':', 2));  // stage and value, as a reader takes them
}

// A road row holds a plain function pointer and no step number, so the template makes one function
// per step from the same body. Each returns the result that the test planned for its name, or 0.
template <int N>
int TestStep(UPDT_RUN *pRun) {
    g_events.push_back(kNames[N]);
    if (N == kMount) g_patchDir = pRun->szPatchDir;
    g_progressSeen.push_back(Progress());
    int rc = g_results.count(kNames[N]) ? g_results[kNames[N]] : 0;
    // The expected unmounts hang on this flag: a failed mount is followed by none, a failed backup
    // by one. Release clears it, so a bios failure starts its rollback without unmounting first.
    if (N == kMount && rc == 0) pRun->blBootMounted = 1;
    if (N == kRelease) pRun->blBootMounted = 0;
    // The final progress takes its letter from here: the success row has stage 'C', yet a good run
    // ends as R:0.
    if (N == kSuccess) pRun->stage = 'R';
    return rc;
}

// Stands in the last field of the install row, the only row with such a function; it runs after
// install fails and before the unmount.
void RestoreAtOnce(UPDT_RUN *) {
    g_events.push_back("restore-at-once");
}
// A nonzero result ends the rollback here: no restore, no unmount, and the backup stays.
int BootUnlock(UPDT_RUN *) {
    g_events.push_back("rollback-mount");
    return g_mountResult;
}
void BootLock(UPDT_RUN *) {
    g_events.push_back("unmount");
}
int RestoreImages(UPDT_RUN *) {
    g_events.push_back("rollback-restore");
    return g_restoreResult;
}
int RemoveBackup(UPDT_RUN *) {
    g_events.push_back("remove-backup");
    return 0;
}

// The first two rows keep the real steps, so finding and entering the patch directory is exercised
// too; they leave no event. The number after the stage letter is written before the step, even
// when the flags skip it: with -g staging is skipped, yet success, whose own row has
// UPDT_NO_PROGRESS, finds the C:0 of staging.
const UPDT_ROAD_STEP kRoad[] = {
    {"open working directory", 'A', UPDT_NO_PROGRESS, 0, UPDTStepOpenWorkDir, UPDT_FAIL_END,
     UPDT_NO_PROGRESS, nullptr},
    {"enter patch directory", 'A', UPDT_NO_PROGRESS, 0, UPDTStepEnterPatchDir, UPDT_FAIL_END, 10,
     nullptr},
    {"analysis", 'A', UPDT_NO_PROGRESS, UPDT_SKIP_GROUP | UPDT_SKIP_REINSTALL, TestStep<kAnalysis>,
     UPDT_FAIL_END, 100, nullptr},
    {"mount", 'P', 0, 0, TestStep<kMount>, UPDT_FAIL_END, UPDT_NO_PROGRESS, nullptr},
    {"table", 'P', 10, 0, TestStep<kImageTable>, UPDT_FAIL_END, UPDT_NO_PROGRESS, nullptr},
    {"backup", 'P', 30, UPDT_SKIP_GROUP, TestStep<kBackup>, UPDT_FAIL_END, UPDT_NO_PROGRESS,
     nullptr},
    {"install", 'P', 40, 0, TestStep<kInstall>, UPDT_FAIL_END, UPDT_NO_PROGRESS, RestoreAtOnce},
    {"verify", 'P', 60, UPDT_SKIP_GROUP | UPDT_SKIP_REINSTALL, TestStep<kVerify>,
     UPDT_FAIL_ROLLBACK, UPDT_NO_PROGRESS, nullptr},
    {"release", 'P', 70, 0, TestStep<kRelease>, UPDT_FAIL_END, UPDT_NO_PROGRESS, nullptr},
    {"bios", 'P', 80, 0, TestStep<kBios>, UPDT_FAIL_ROLLBACK, 100, nullptr},
    {"staging", 'C', 0, UPDT_SKIP_GROUP | UPDT_SKIP_REINSTALL, TestStep<kStaging>,
     UPDT_FAIL_ROLLBACK, UPDT_NO_PROGRESS, nullptr},
    {"config", 'C', UPDT_NO_PROGRESS, UPDT_SKIP_GROUP | UPDT_SKIP_NETINSTALL, TestStep<kConfig>,
     UPDT_FAIL_ROLLBACK, UPDT_NO_PROGRESS, nullptr},
    {"success", 'C', UPDT_NO_PROGRESS, 0, TestStep<kSuccess>, UPDT_FAIL_END, UPDT_NO_PROGRESS,
     nullptr},
};
// BootUnlock, RestoreImages and RemoveBackup have the same type, so swapping two of them would
// compile and show only in the recorded events.
const UPDT_ROAD kTestRoad = {
    kRoad, sizeof(kRoad) / sizeof(kRoad[0]), BootUnlock, BootLock, RestoreImages, RemoveBackup};
const UPDT_MODES kModes = {&kTestRoad, nullptr, nullptr};

struct Row {
    const char *name;
    std::vector<std::string> args = {};
    std::map<std::string, int> results = {};
    int mountResult = 0;
    int exitStatus = 0;
    const char *finalProgress;
    std::vector<std::string> events;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Row's namespace;
// otherwise a row is printed as raw bytes.
void PrintTo(const Row &row, std::ostream *os) {
    *os << row.name;
}

std::vector<std::string> All(std::initializer_list<const char *> l) {
    return {l.begin(), l.end()};
}

// Takes the arguments by value because argv needs writable char pointers; they point into args,
// which lives until UPDTMain returns. The closing null is not counted.
int RunUpdater(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return UPDTMain(static_cast<int>(args.size()), argv.data(), &kModes);
}

}  // namespace

class Road : public ::testing::TestWithParam<Row> {
  protected:
    // The recorders are globals and outlive the fixture object, so what an earlier test left in
    // them is cleared here.
    void SetUp() override {
        g_results.clear();
        g_events.clear();
        g_progressSeen.clear();
        g_restoreResult = 0;
        testsupport::WriteFile("/initrd", "");
        testsupport::MakeDirs("/volume1/upd@te");
    }
};

TEST_P(Road, EndsAsTheRulesSay) {
    const Row &row = GetParam();
    g_results = row.results;
    g_mountResult = row.mountResult;
    std::vector<std::string> args = {"/volume1/upd@te/updater"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    EXPECT_EQ(RunUpdater(args), row.exitStatus);
    EXPECT_EQ(Progress(), row.finalProgress);
    EXPECT_EQ(g_events, row.events);
}

const auto kUpToInstall = All({"analysis", "mount", "table", "backup", "install"});

// A step's code becomes the exit status and, negated, the last progress value: staging returning
// 26 gives C:-26. Verify, bios and staging roll back because their rows say UPDT_FAIL_ROLLBACK;
// verify fails before release, so an unmount precedes its rollback. With -g the backup step is
// skipped and a bios failure is not rolled back. UPDT_STEP_LEAVE ends the road with status 0, so
// success does not run and the stage stays C. The row names become part of the test names and must
// be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, Road,
    ::testing::Values(
        Row{.name = "Success",
            .finalProgress = "R:0",
            .events = All({"analysis", "mount", "table", "backup", "install", "verify", "release",
                           "bios", "staging", "config", "success", "remove-backup"})},
        Row{.name = "AnalysisRefusesWithItsCode",
            .results = {{"analysis", 12}},
            .exitStatus = 12,
            .finalProgress = "A:-12",
            .events = All({"analysis"})},
        Row{.name = "MountFails",
            .results = {{"mount", 21}},
            .exitStatus = 21,
            .finalProgress = "P:-21",
            .events = All({"analysis", "mount"})},
        Row{.name = "BackupFailsReleasesWithoutRollback",
            .results = {{"backup", 15}},
            .exitStatus = 15,
            .finalProgress = "P:-15",
            .events = All({"analysis", "mount", "table", "backup", "unmount"})},
        Row{.name = "InstallFailsRestoresAtOnceWithoutRollback",
            .results = {{"install", 16}},
            .exitStatus = 16,
            .finalProgress = "P:-16",
            .events = All({"analysis", "mount", "table", "backup", "install", "restore-at-once",
                           "unmount"})},
        Row{.name = "VerifyFailsRollsBack",
            .results = {{"verify", 21}},
            .exitStatus = 21,
            .finalProgress = "P:-21",
            .events = All({"analysis", "mount", "table", "backup", "install", "verify", "unmount",
                           "rollback-mount", "rollback-restore", "unmount", "remove-backup"})},
        Row{.name = "BiosFailsRollsBack",
            .results = {{"bios", 21}},
            .exitStatus = 21,
            .finalProgress = "P:-21",
            .events = All({"analysis", "mount", "table", "backup", "install", "verify", "release",
                           "bios", "rollback-mount", "rollback-restore", "unmount",
                           "remove-backup"})},
        Row{.name = "StagingFailsRollsBack",
            .results = {{"staging", 26}},
            .exitStatus = 26,
            .finalProgress = "C:-26",
            .events = All({"analysis", "mount", "table", "backup", "install", "verify", "release",
                           "bios", "staging", "rollback-mount", "rollback-restore", "unmount",
                           "remove-backup"})},
        Row{.name = "RollbackMountFailsKeepsTheBackup",
            .results = {{"staging", 26}},
            .mountResult = 1,
            .exitStatus = 26,
            .finalProgress = "C:-26",
            .events = All({"analysis", "mount", "table", "backup", "install", "verify", "release",
                           "bios", "staging", "rollback-mount"})},
        Row{.name = "GroupUpdateSkipsAndNeverRollsBack",
            .args = {"-g"},
            .results = {{"bios", 21}},
            .exitStatus = 21,
            .finalProgress = "P:-21",
            .events = All({"mount", "table", "install", "release", "bios", "remove-backup"})},
        Row{.name = "GroupUpdateSuccess",
            .args = {"-g"},
            .finalProgress = "R:0",
            .events = All({"mount", "table", "install", "release", "bios", "success",
                           "remove-backup"})},
        Row{.name = "ReinstallSkipsAnalysisVerifyStaging",
            .args = {"-r", "/volume1"},
            .finalProgress = "R:0",
            .events = All({"mount", "table", "backup", "install", "release", "bios", "config",
                           "success", "remove-backup"})},
        Row{.name = "ConfigLeavesWithoutCode",
            .results = {{"config", UPDT_STEP_LEAVE}},
            .finalProgress = "C:0",
            .events = All({"analysis", "mount", "table", "backup", "install", "verify", "release",
                           "bios", "staging", "config", "remove-backup"})}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

TEST_F(Road, ProgressBeforeEachStepAndSkippedStepsStillReport) {
    EXPECT_EQ(RunUpdater({"/volume1/upd@te/updater", "-g"}), 0);
    // With -g the backup and verification are skipped, yet P:30 and P:60 were
    // written on the way; each step finds the value written just before it.
    EXPECT_EQ(g_events,
              All({"mount", "table", "install", "release", "bios", "success", "remove-backup"}));
    // One value for each test step above; remove-backup is a road operation and records none.
    EXPECT_EQ(g_progressSeen, All({"P:0", "P:10", "P:40", "P:70", "P:80", "C:0"}));
}

TEST_F(Road, AFailedRestoreKeepsTheBackup) {
    // The backup may hold the only copy of an image that was not put back.
    testsupport::LogCapture log;
    g_results = {{"staging", 26}};
    // The rollback gets as far as the restore. Its failure costs only the removal of the backup:
    // the unmount still follows, and the exit status stays the 26 of staging.
    g_restoreResult = -1;
    EXPECT_EQ(RunUpdater({"/volume1/upd@te/updater"}), 26);
    EXPECT_EQ(g_events, All({"analysis", "mount", "table", "backup", "install", "verify", "release",
                             "bios", "staging", "rollback-mount", "rollback-restore", "unmount"}));
    EXPECT_TRUE(log.Has("updater:[0-9]+ fail to rollback flash \\(restore\\)"));
}

TEST_F(Road, FailureLinesInLogs) {
    testsupport::LogCapture log;
    // A file left by an earlier run could hold lines that break the count of two below.
    unlink(UPDT_LOG_FILE);
    g_results = {{"verify", 21}};
    EXPECT_EQ(RunUpdater({"/volume1/upd@te/updater"}), 21);
    EXPECT_TRUE(log.Has("updater:[0-9]+ Start of the updater\\.\\.\\."));
    EXPECT_TRUE(log.Has("updater:[0-9]+ Failed to accomplish the update! \\(errno = 21\\)"));
    auto lines = testsupport::ReadLines(UPDT_LOG_FILE);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\tStart of the update..."), std::string::npos);
    EXPECT_NE(lines[1].find("\tFailed to accomplish the update! (errno = 21)"), std::string::npos);
}

TEST_F(Road, PatchDirectoryFromTheProgramPath) {
    testsupport::MakeDirs("/opt/patch");
    // Relative program paths resolve from here, so ./patch/updater must give /opt/patch; it is
    // also the directory each run has to return to.
    ASSERT_EQ(chdir("/opt"), 0);
    struct Case {
        const char *argv0;
        int exitStatus;
        const char *patchDir;
        // "upd@te" a link to /opt/patch, planted by another account in a
        // volume that others can write: the patch's scripts would run from
        // wherever it led.
        bool linked = false;
    } cases[] = {
        {"./patch/updater", 0, "/opt/patch"}, {"/opt/patch/updater", 0, "/opt/patch"},
        {"updater", 0, "/volume1/upd@te"},  // bare name: "upd@te" on the target volume
        {"/no/such/dir/updater", 3, ""},      {"updater", 3, "", true},
    };
    // The cases share one volume, so the linked one must come last: it replaces the real upd@te
    // that the first bare-name case needs. Clearing g_patchDir keeps a refused run from showing
    // the directory of the case before it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argv0);
        g_events.clear();
        g_patchDir.clear();
        if (c.linked) {
            ASSERT_EQ(rmdir("/volume1/upd@te"), 0);
            ASSERT_EQ(chmod("/volume1", 0777), 0);
            ASSERT_EQ(testsupport::AsAccount(
                          [] { return symlink("/opt/patch", "/volume1/upd@te") == 0 ? 0 : 1; }),
                      0);
        }
        // With -g analysis is skipped, so mount, which notes the patch directory, is the first
        // test step.
        EXPECT_EQ(RunUpdater({c.argv0, "-g"}), c.exitStatus) << c.argv0;
        EXPECT_EQ(g_patchDir, c.patchDir) << c.argv0;
        // Both refusals come from the real directory steps, whose rows have stage A, before a P
        // value is written.
        if (c.exitStatus == 3) {
            EXPECT_EQ(Progress(), "A:-3");
        }
        char cwd[256];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        EXPECT_STREQ(cwd, "/opt") << "the working directory is restored at the end";
    }
}
