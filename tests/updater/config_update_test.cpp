// The configuration-upgrade runner, its version-file reader, the -c mode and
// the command runner, with test rows in the tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/log_capture.h"
#include "updater/configupdate/configupdate.h"

namespace {

std::vector<int> g_ran;  // the test steps that ran, by number
// Numbers of the steps that should fail. A test sets these before the run, and SetUp empties them,
// because globals outlive a single test.
std::vector<int> g_failing;

// The tables hold plain functions without arguments, so each step's number has to be a template
// argument: Step<7> is its own function that records 7.
template <int N>
int Step() {
    // Recorded before the failure check, so the expected lists below include the steps that fail.
    g_ran.push_back(N);
    for (int f : g_failing)
        if (f == N) return -1;
    return 0;
}

// A first table like the program's: build-0 rows, builds out of numeric order.
const UPDT_CONFIG_UPDATE_ENTRY kFirst[] = {
    {0, Step<1>, 4},    {0, Step<2>, 4},     {2170, Step<3>, 4}, {3199, Step<4>, 4},
    {3134, Step<5>, 4}, {3738, Step<6>, 1},  {3736, Step<7>, 4}, {3763, Step<8>, 4},
    {3763, Step<9>, 4}, {3798, Step<10>, 4}, {0, nullptr, 5},
};
// Every build here is 0, which is due whatever release is installed, so the event alone picks the
// rows. The null step closes the table, as the runner is given no row count.
const UPDT_CONFIG_UPDATE_ENTRY kSecond[] = {
    {0, Step<21>, 2}, {0, Step<22>, 4}, {0, Step<23>, 1}, {0, Step<24>, 1}, {0, nullptr, 5},
};

int TestConfigMode(UPDT_RUN *pRun) {
    return UPDTConfigUpgradeRun(pRun, kFirst, kSecond);
}
// Only the third entry, the handler for -c, is filled, so RunUpdater is fit for -c command lines
// only.
const UPDT_MODES kModes = {nullptr, nullptr, TestConfigMode};

int RunUpdater(std::vector<std::string> args) {
    // The program name must go in before any pointer is taken: the insert moves the strings, and
    // pointers into them would no longer hold. args then has to outlive the UPDTMain call.
    args.insert(args.begin(), "/usr/sbin/updater");
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    // The closing null follows the argv convention and is not counted, which is why argc comes
    // from args and not from argv.
    argv.push_back(nullptr);
    return UPDTMain(static_cast<int>(args.size()), argv.data(), &kModes);
}

}  // namespace

class ConfigUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        g_ran.clear();
        g_failing.clear();
        testsupport::WriteFile("/initrd", "");
    }
};

// A row is due when its build is 0 or not below the installed one, and its event matches or 5 is
// asked for. With build 3763 and event 4, steps 3, 4, 5 and 7 are too old, 6 has event 1, and 1,
// 2, 8, 9 and 10 run.
TEST_F(ConfigUpdate, RunsTheDueRowsInTableOrder) {
    struct Case {
        uint32_t build;
        int event;
        std::vector<int> ran;
    } cases[] = {
        {3763, 4, {1, 2, 8, 9, 10}},        // equal builds run
        {3736, 5, {1, 2, 6, 7, 8, 9, 10}},  // "all": every event; 3738 before 3736 as listed
        {3736, 1, {6}},
        {static_cast<uint32_t>(-5), 4, {1, 2}},  // negative compares above every build
        {1, 4, {1, 2, 3, 4, 5, 7, 8, 9, 10}},
    };
    for (const auto &c : cases) {
        // SetUp runs once per test, not per case, so the record is emptied here too.
        g_ran.clear();
        EXPECT_EQ(UPDTConfigUpdateByVersion(c.build, c.event, kFirst), 0) << c.build;
        EXPECT_EQ(g_ran, c.ran) << c.build << " event " << c.event;
    }
}

TEST_F(ConfigUpdate, AFailingStepIsLoggedAndTheRestStillRuns) {
    testsupport::LogCapture log;
    // Step 8 shares build 3763 with step 9, so this also shows that a failure does not skip the
    // other rows of the same build.
    g_failing = {2, 8};
    EXPECT_EQ(UPDTConfigUpdateByVersion(3763, 4, kFirst), -1);
    EXPECT_EQ(g_ran, (std::vector<int>{1, 2, 8, 9, 10}));
    EXPECT_TRUE(log.Has("libconfigupdate:[0-9]+ failed to update config for version: 3763"));
    // The pattern wants "update" right after the number, so the "failed to update" line cannot
    // satisfy it; step 9's success has to.
    EXPECT_TRUE(log.Has("libconfigupdate:[0-9]+ update config for version: 3763"));
    EXPECT_TRUE(log.Has("libconfigupdate:[0-9]+ failed to exec 3763"));
}

// The number is read up to the first character that does not fit: "3736abc" gives 3736 and "abc"
// gives 0. Zero is refused, a negative build is accepted, and a missing smallfixnumber becomes -1
// without failing the read. Event names must match exactly, in case and blanks.
TEST_F(ConfigUpdate, ReadsTheInstalledRelease) {
    struct Case {
        const char *content = nullptr;  // nullptr: no file
        const char *event;
        // Rows that leave rc out expect a failure, and their other numbers are not compared.
        int rc = -1, build = 0, smallfix = 0, eventCode = 0;
        const char *logPattern;
    } cases[] = {
        {.content = "buildnumber=\"3763\"\nsmallfixnumber=\"2\"\n",
         .event = "before_service_start",
         .rc = 0,
         .build = 3763,
         .smallfix = 2,
         .eventCode = 4,
         .logPattern = "libconfigupdate:[0-9]+ Original info before upgrade, kvxversion: 3763, "
                       "smallfixnumber: "
                       "2, "
                       "event: before_service_start"},
        {.content = "buildnumber=\"3736abc\"\n",
         .event = "all",
         .rc = 0,
         .build = 3736,
         .smallfix = -1,
         .eventCode = 5,
         .logPattern = ".*kvxversion: 3736, smallfixnumber: -1, event: all"},
        {.content = "buildnumber=\" -5\"\n",
         .event = "all",
         .rc = 0,
         .build = -5,
         .smallfix = -1,
         .eventCode = 5,
         .logPattern = ".*kvxversion: -5, .*"},
        {.content = "buildnumber=\"0\"\n",
         .event = "all",
         .logPattern = "libconfigupdate:[0-9]+ bad original version number: 0, event: all"},
        {.content = "buildnumber=\"abc\"\n",
         .event = "all",
         .logPattern = ".*bad original version number: abc, event: all"},
        {.content = "smallfixnumber=\"2\"\n",
         .event = "all",
         .logPattern = "libconfigupdate:[0-9]+ failed to get buildnumber from /tmp/VERSION"},
        {.event = "all", .logPattern = ".*failed to get buildnumber from /tmp/VERSION"},
        {.content = "buildnumber=\"3763\"\n",
         .event = "All",
         .logPattern = "libconfigupdate:[0-9]+ bad parameters: All"},
        {.content = "buildnumber=\"3763\"\n",
         .event = "all ",
         .logPattern = "libconfigupdate:[0-9]+ bad parameters: all "},
    };
    for (const auto &c : cases) {
        // Without this, the row that has no file would read the one left by the row before.
        unlink("/tmp/VERSION");
        if (c.content != nullptr) testsupport::WriteFile("/tmp/VERSION", c.content);
        // A fresh capture for each row, so a message from an earlier row cannot satisfy this row's
        // pattern.
        testsupport::LogCapture log;
        UPDT_CONFIG_ORG_INFO info = {0, 0, 0};
        EXPECT_EQ(UPDTConfigUpdateOrgInfoGet("/tmp/VERSION", c.event, &info), c.rc) << c.content;
        EXPECT_TRUE(log.Has(c.logPattern)) << c.content << " / " << c.event;
        if (c.rc == 0) {
            EXPECT_EQ(info.build, c.build);
            EXPECT_EQ(info.smallfix, c.smallfix);
            EXPECT_EQ(info.event, c.eventCode);
        }
    }
    testsupport::LogCapture log;
    UPDT_CONFIG_ORG_INFO info;
    EXPECT_EQ(UPDTConfigUpdateOrgInfoGet(nullptr, "all", &info), -1);
    EXPECT_TRUE(log.Has("libconfigupdate:[0-9]+ bad parameters"));
}

// 255 is -1 cut to the eight bits of an exit status. For build 3736 and before_network_start, the
// first table gives step 6 (3738) and the second gives 23 and 24. A failure in the first table
// does not stop the second, and -p may come before or after -c.
TEST_F(ConfigUpdate, TheModeRunsBothTablesAndExits255OnAnyFailure) {
    testsupport::WriteFile("/tmp/VERSION", "buildnumber=\"3736\"\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<int> failing;
        int exitStatus;
        std::vector<int> ran;
    } cases[] = {
        {{"-c", "before_network_start", "-p", "/tmp/VERSION"}, {}, 0, {6, 23, 24}},
        {{"-p", "/tmp/VERSION", "-c", "before_service_start"}, {}, 0, {1, 2, 7, 8, 9, 10, 22}},
        {{"-c", "before_space_assemble", "-p", "/tmp/VERSION"}, {}, 0, {21}},
        {{"-c", "before_vorxd_start", "-p", "/tmp/VERSION"}, {}, 0, {}},
        {{"-c", "before_network_start", "-p", "/tmp/VERSION"}, {6}, 255, {6, 23, 24}},
        {{"-c", "before_network_start", "-p", "/tmp/VERSION"}, {23}, 255, {6, 23, 24}},
        {{"-c", "All", "-p", "/tmp/VERSION"}, {}, 255, {}},
        {{"-c", "all ", "-p", "/tmp/VERSION"}, {}, 255, {}},
        {{"-c", "before_network_start"}, {}, 255, {}},  // no -p
    };
    for (const auto &c : cases) {
        g_ran.clear();
        g_failing = c.failing;
        // args[1] is the value of the first option, so the row that starts with -p is labelled by
        // its path.
        EXPECT_EQ(RunUpdater(c.args), c.exitStatus) << c.args[1];
        EXPECT_EQ(g_ran, c.ran) << c.args[1];
    }
}

TEST_F(ConfigUpdate, TheProgramsSecondTableHoldsTheEmptyStep) {
    EXPECT_EQ(UpdateNoop(), 0);
    // The index pins the row's place: a row inserted ahead of it in the program's table breaks
    // this test.
    EXPECT_EQ(g_updtConfigTable2[1].step, UpdateNoop);
    EXPECT_EQ(g_updtConfigTable2[1].event, 4);
}

TEST_F(ConfigUpdate, ExecuteReportsTheExitCode) {
    testsupport::LogCapture log;
    EXPECT_EQ(UPDTExecute(nullptr), -1);
    // Checked before the other commands run, since their messages land in the same capture.
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_EQ(UPDTExecute("exit 0"), 0);
    EXPECT_EQ(UPDTExecute("exit 1"), -1);
    EXPECT_TRUE(
        log.Has("updater_lib:[0-9]+ UPDTExecute\\([0-9]+\\): failed to execute "
                "cmd=\\[exit 1\\], ret = 1"));
    // The shell replaces $$ with its own process number, so it kills itself and leaves no exit
    // code.
    EXPECT_EQ(UPDTExecute("kill -9 $$"), 0) << "a command ended by a signal counts as 0";
}

TEST_F(ConfigUpdate, AScriptRunsAsTheFileItsNameNames) {
    // Run as a shell line, each name would be cut at the blank or end at the
    // "exit 9"; run as a file, the script itself answers.
    for (const char *name : {"/tmp/up date.sh", "/tmp/a;exit 9.sh", "/tmp/$(exit 9).sh"}) {
        SCOPED_TRACE(name);
        testsupport::WriteFile(name, "echo \"$0\" > /tmp/script.ran\nexit 3\n");
        // The script's own code comes back, unlike UPDTExecute, which turns a failing code into
        // -1.
        EXPECT_EQ(UPDTRunScript(name), 3);
        // The script writes the name it was started under, so a file left by the previous name
        // cannot pass; echo adds the newline.
        EXPECT_EQ(testsupport::ReadFile("/tmp/script.ran"), std::string(name) + "\n");
        ASSERT_EQ(unlink(name), 0);
    }
}
