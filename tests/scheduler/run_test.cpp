// Running a task: the back-end's run and the runner that cron starts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "drav_scheduler.h"
#include "support/child.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/sched_fixture.h"

using schedtest::DailyTask;
using schedtest::Task;
using testsupport::ReadFile;

namespace {

// The runner at its place, a crontab and a clock.
void Appliance(const char *now) {
    testsupport::MakeDirs("/usr/drav/etc");
    testsupport::WriteFile("/etc/crontab", "SHELL=/bin/sh\n");
    testsupport::MakeDirs("/usr/drav/bin");
    // The crontab lines name the runner by this full path, so the built binary is copied there and
    // made executable.
    testsupport::WriteFile("/usr/drav/bin/dravschedtask", ReadFile(RUNNER_BINARY), 0755);
    schedtest::SetNow("UTC", now);
}

// The command of a task's crontab line, as cron would run it.
std::string CronCommand(long id) {
    // The comparison runs to the end of the line, so id 1 does not match the line of id 12. The
    // offset 6 below is the length of "root" with its two tabs.
    std::string tail = "/usr/drav/bin/dravschedtask --run id=" + std::to_string(id);
    for (const std::string &line : testsupport::ReadLines("/etc/crontab")) {
        size_t at = line.find("\troot\t");
        if (at != std::string::npos && line.substr(at + 6) == tail) return line.substr(at + 6);
    }
    return "";
}

}  // namespace

// The call returns 0 whenever the command could be run, even if it failed. The outcome is in the
// code: 3 for exit status 0, 7 for another exit status and 6 for death by a signal, with the
// status or signal number as the comment.
TEST(SchedRun, StatusCodes) {
    struct {
        const char *cmd;
        int code;
        const char *comment;
    } cases[] = {
        {"exit 0", 3, ""},
        {"exit 2", 7, "2"},
        {"kill -9 $$", 6, "9"},
        {"/nonexistent/program", 7, "127"},  // the shell reports it cannot start the program
        {"echo out; echo err >&2; true", 3, ""},
    };
    DRAV_SCHED_BACKEND be = schedtest::GeneralBackend();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        Task t = DailyTask(1, 1, c.cmd);
        int code = -1;
        // The old text shows that a success must write an empty comment, not leave the buffer
        // alone.
        char comment[16] = "junk";
        ASSERT_EQ(be.fnRun(t.get(), &code, comment, sizeof(comment)), 0);
        EXPECT_EQ(code, c.code);
        EXPECT_STREQ(comment, c.comment);
    }
    Task t = DailyTask(1, 1, "exit 42");
    int code = 0;
    // Two bytes hold one digit and the terminator, so "42" becomes "4".
    char comment[2];
    ASSERT_EQ(be.fnRun(t.get(), &code, comment, sizeof(comment)), 0);
    EXPECT_STREQ(comment, "4") << "cut to the buffer";
    testsupport::LogCapture log;
    EXPECT_EQ(be.fnRun(nullptr, &code, comment, 2), -1);
    EXPECT_EQ(be.fnRun(t.get(), nullptr, comment, 2), -1);
    EXPECT_EQ(be.fnRun(t.get(), &code, nullptr, 2), -1);
    EXPECT_EQ(be.fnRun(t.get(), &code, comment, 0), -1);
    // The logged text is the condition after macro expansion, so NULL appears as "((void *)0)".
    // Renaming a parameter of the function changes these messages.
    for (const char *check : {"((void *)0) != pTask", "((void *)0) != pStatusCode",
                              "((void *)0) != szComment", "0 < cbComment"})
        EXPECT_TRUE(log.Has(schedtest::Invalid(check))) << check;
}

TEST(SchedRunner, TheSyncsLineRunsTheTask) {
    Appliance("2013-05-10 12:00");
    DRAV_SCHED_BACKEND be = schedtest::GeneralBackend();
    Task ok = DailyTask(3, 0, "echo ran >> /tmp/ran.txt");
    ASSERT_EQ(be.fnCreate(ok.get()), 0);
    Task failing = DailyTask(3, 0, "exit 2");
    ASSERT_EQ(be.fnCreate(failing.get()), 0);

    // The id is read after the create call, which has assigned it. The clock says noon and the
    // task is set for 03:00, so the runner does not hold a daily task to its hour.
    std::string cmd = CronCommand(ok->id);
    ASSERT_FALSE(cmd.empty()) << ReadFile("/etc/crontab");
    testsupport::ChildResult r = testsupport::RunChild({"/bin/sh", "-c", cmd});
    EXPECT_EQ(r.status, 0) << r.err;
    // The command appends, so a single line proves a single run.
    EXPECT_EQ(ReadFile("/tmp/ran.txt"), "ran\n");

    r = testsupport::RunChild({"/bin/sh", "-c", CronCommand(failing->id)});
    EXPECT_EQ(r.status, 1) << "code 7";
    r = testsupport::RunChild({"/usr/drav/bin/dravschedtask", "--run", "id=77"});
    EXPECT_EQ(r.status, 1) << "unknown id";
    // "id=1x" must be refused as a whole and not read as task 1.
    for (const char *bad : {"id=", "id=1x", "3", "--run"}) {
        r = testsupport::RunChild({"/usr/drav/bin/dravschedtask", "--run", bad});
        EXPECT_EQ(r.status, 1) << bad;
    }
}

TEST(SchedRunner, OnceTaskRunsOnlyOnItsDate) {
    Appliance("2013-07-11 08:59");
    DRAV_SCHED_BACKEND be = schedtest::GeneralBackend();
    Task once = DailyTask(9, 0, "echo once >> /tmp/once.txt");
    once->type = DRAV_SCHED_TYPE_ONCE;
    once->startYear = 2013;
    once->startMonth = 7;
    once->startDay = 11;
    ASSERT_EQ(be.fnCreate(once.get()), 0);
    std::string cmd = CronCommand(once->id);
    // The fields are minute, hour, day, month and any weekday. A crontab has no field for the
    // year, so the runner has to compare the full date itself.
    ASSERT_NE(ReadFile("/etc/crontab").find("0\t9\t11\t7\t*\troot\t" + cmd), std::string::npos)
        << "the line matches its day in every year";

    // One date has the wrong year and the other the wrong day. A skipped run exits with 0, as it
    // is not a failure, and leaves the task in place for the run on the right date below.
    for (const char *offDate : {"2014-07-11 09:00", "2013-07-12 09:00"}) {
        schedtest::SetNow("UTC", offDate);
        testsupport::ChildResult r = testsupport::RunChild({"/bin/sh", "-c", cmd});
        EXPECT_EQ(r.status, 0) << offDate;
        EXPECT_FALSE(testsupport::Exists("/tmp/once.txt")) << offDate;
    }
    schedtest::SetNow("UTC", "2013-07-11 09:00");
    testsupport::ChildResult r = testsupport::RunChild({"/bin/sh", "-c", cmd});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile("/tmp/once.txt"), "once\n");
}
