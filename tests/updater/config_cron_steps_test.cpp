// The steps that turn old crontab schedules into their successors and the old
// S.M.A.R.T. schedule into scheduled tasks: the crontab and the task file
// against their goldens, the signals the cron daemon got, and a second run that
// changes nothing more.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/appliance.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/kill_at_call.h"
#include "support/log_capture.h"
#include "support/sched_fixture.h"
#include "updater/configupdate/configupdate.h"

namespace {

constexpr const char kCrontab[] = "/etc/crontab";
constexpr const char kSmart[] = "/usr/drav/etc/smarttasks.info";
constexpr const char kIntent[] = "/usr/drav/etc/smarttasks.intent";
constexpr const char kHead[] = "#minute\thour\tmdays\tmonth\twdays\twho\tcommand\n";

struct CronCase {
    const char *name;
    int (*step)(void);
    std::string crontab = {}, smart = {};  // before ("" for smart: no file)
    std::string intent = {};               // what a cut run left ("": no file)
    std::string crontabAfter = {};         // "" unchanged
    std::string smartAfter = {};           // the lines kept ("": the file goes)
    bool hup;  // the cron daemon was told (signals sent close together count once)
    int rc = 0;
    const char *log = nullptr;
};

std::string GoldenPath(const char *name) {
    return std::string(PROJECT_SOURCE_DIR) + "/tests/updater/golden/cron_steps/" + name + ".txt";
}

}  // namespace

TEST(ConfigCronSteps, CrontabLinesBecomeTheirSuccessorsAndTasks) {
    const CronCase cases[] = {
        {.name = "AutoUpdateEveryDayAtTwo",
         .step = UpdateAutoUpdateSchedule,
         .crontab = std::string(kHead) + "0\t2\t*\t*\t*\troot\t/usr/drav/bin/autoupdate.php\n",
         .crontabAfter =
             std::string(kHead) + "0\t2\t*\t*\t*\troot\t/usr/drav/sbin/dravupgrade --fetch-all\n",
         .hup = true},
        {.name = "AutoUpdateWithoutLine",
         .step = UpdateAutoUpdateSchedule,
         .crontab = std::string(kHead) + "0\t3\t*\t*\t*\troot\t/bin/true\n",
         .hup = 0},
        {.name = "AutoUpdateWithoutCrontab", .step = UpdateAutoUpdateSchedule, .hup = 0},
        {.name = "TwoPoweroffLines",
         .step = UpdatePoweroffSchedule,
         .crontab =
             std::string(kHead) + "30\t23\t*\t*\t0,6\troot\t/sbin/poweroff\n" +
             "0\t1\t*\t*\t*\troot\t/bin/true\n0\t22\t*\t*\t1,2,3,4,5\troot\t/sbin/poweroff\n",
         // Each new line in its old line's place.
         .crontabAfter =
             std::string(kHead) +
             "30\t23\t*\t*\t0,6\troot\t/usr/drav/bin/drav_poweroff_feasible_check\n" +
             "0\t1\t*\t*\t*\troot\t/bin/true\n" +
             "0\t22\t*\t*\t1,2,3,4,5\troot\t/usr/drav/bin/drav_poweroff_feasible_check\n",
         .hup = 0},
        {.name = "SmartTasks",
         .step = UpdateSmartTasks,
         .crontab = std::string(kHead) +
                    "0\t3\t*\t*\t*\troot\t/usr/drav/bin/smartctl -t short /dev/sda\n" +
                    "0\t4\t*\t*\t*\troot\t/bin/true\n",
         .smart = "sda\tquick\t7f\t3:30\nsdb\textend\t41\t1:05\nnot a schedule\n"
                  "sdaaaaaaaaaaaaaaaaaaaaaa\tquick\t7f\t3:30\n",
         .crontabAfter = std::string(kHead) + "0\t4\t*\t*\t*\troot\t/bin/true\n" +
                         "30\t3\t*\t*\t*\troot\t/usr/drav/bin/dravschedtask --run id=1\n" +
                         "5\t1\t*\t*\t0,6\troot\t/usr/drav/bin/dravschedtask --run id=2\n",
         .smartAfter = "not a schedule\nsdaaaaaaaaaaaaaaaaaaaaaa\tquick\t7f\t3:30\n",
         .hup = true,
         .log = "updater_lib:[0-9]+ Skip bad line in /usr/drav/etc/smarttasks.info: 3"},
        // What follows the minute is no part of the line's format.
        {.name = "SmartTasksWithTextAfterTheMinute",
         .step = UpdateSmartTasks,
         .crontab = std::string(kHead),
         .smart = "sda\tquick\t7f\t3:30 \nsdb\textend\t41\t1:05\r\n"
                  "sdc\tquick\t2\t4:45\tnext field\n",
         .crontabAfter = std::string(kHead) +
                         "30\t3\t*\t*\t*\troot\t/usr/drav/bin/dravschedtask --run id=1\n" +
                         "5\t1\t*\t*\t0,6\troot\t/usr/drav/bin/dravschedtask --run id=2\n" +
                         "45\t4\t*\t*\t1\troot\t/usr/drav/bin/dravschedtask --run id=3\n",
         .hup = true},
        // An intent is only asked about: the id it names is not one the scheduler
        // gave, and the tasks get the ids it gives.
        {.name = "SmartTasksAfterAnIntentOfTheLargestId",
         .step = UpdateSmartTasks,
         .crontab = std::string(kHead),
         .smart = "sda\tquick\t7f\t3:30\nsdb\textend\t41\t1:05\n",
         .intent = "9223372036854775807 0 2\nsda\tquick\t7f\t3:30\n",
         .crontabAfter = std::string(kHead) +
                         "30\t3\t*\t*\t*\troot\t/usr/drav/bin/dravschedtask --run id=1\n" +
                         "5\t1\t*\t*\t0,6\troot\t/usr/drav/bin/dravschedtask --run id=2\n",
         .hup = true},
        // A time no task has stays in the file, and the lines after it are converted.
        {.name = "SmartTasksWithATimeNoTaskHas",
         .step = UpdateSmartTasks,
         .crontab = std::string(kHead),
         .smart = "sda\tquick\t7f\t25:30\nsdb\textend\t41\t1:05\nsdc\tquick\t7f\t3:60\n"
                  "sdd\tquick\t7f\t-1:00\n",
         .crontabAfter =
             std::string(kHead) + "5\t1\t*\t*\t0,6\troot\t/usr/drav/bin/dravschedtask --run id=1\n",
         .smartAfter = "sda\tquick\t7f\t25:30\nsdc\tquick\t7f\t3:60\nsdd\tquick\t7f\t-1:00\n",
         .hup = true,
         .log = "updater_lib:[0-9]+ Skip bad line in /usr/drav/etc/smarttasks.info: 1"},
        {.name = "SmartTasksWithoutFile",
         .step = UpdateSmartTasks,
         .crontab = std::string(kHead) + "0\t4\t*\t*\t*\troot\t/bin/true\n",
         .hup = 0},
    };
    for (const CronCase &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Appliance appliance;
        schedtest::SetNow("UTC0", "2026-01-05 10:00");
        schedtest::StandInCron cron;
        (void)unlink(kCrontab);
        (void)unlink(kSmart);
        (void)unlink(schedtest::kTaskFile);
        (void)unlink(schedtest::kWorkingCopy);
        if (!c.crontab.empty()) testsupport::WriteFile(kCrontab, c.crontab);
        if (!c.smart.empty()) testsupport::WriteFile(kSmart, c.smart);
        (void)unlink(kIntent);
        if (!c.intent.empty()) testsupport::WriteFile(kIntent, c.intent);
        {
            testsupport::LogCapture log;
            EXPECT_EQ(c.step(), c.rc);
            if (c.log != nullptr) {
                EXPECT_TRUE(log.Has(c.log));
            }
        }
        const std::string want = c.crontabAfter.empty() ? c.crontab : c.crontabAfter;
        EXPECT_EQ(testsupport::Exists(kCrontab) ? testsupport::ReadFile(kCrontab) : "", want);
        EXPECT_EQ(testsupport::Exists(kSmart) ? testsupport::ReadFile(kSmart) : "", c.smartAfter);
        EXPECT_FALSE(testsupport::Exists(kIntent));
        const std::string tasks = testsupport::Exists(schedtest::kTaskFile)
                                      ? testsupport::ReadFile(schedtest::kTaskFile)
                                      : "";
        // The task file against its golden; a missing or different one is shown
        // whole between markers, for review.
        EXPECT_EQ(tasks, testsupport::ReadFile(GoldenPath(c.name)))
            << "=== GOLDEN " << GoldenPath(c.name) << "\n"
            << tasks << "=== END\n";
        EXPECT_EQ(cron.Hups() > 0, c.hup);
        // Again: nothing left to convert.
        EXPECT_EQ(c.step(), c.rc);
        EXPECT_EQ(testsupport::Exists(kCrontab) ? testsupport::ReadFile(kCrontab) : "", want);
        EXPECT_EQ(testsupport::Exists(schedtest::kTaskFile)
                      ? testsupport::ReadFile(schedtest::kTaskFile)
                      : "",
                  tasks);
    }
}

// The step killed at each of its removals in turn, then run again: the rerun
// ends the work and no temporary of the killed run is left behind, whether or
// not the rerun has anything left to write.
TEST(ConfigCronSteps, SmartTasksKilledAtEachRemovalLeaveNoTemporary) {
    testsupport::Appliance appliance;
    schedtest::SetNow("UTC0", "2026-01-05 10:00");
    schedtest::StandInCron cron;
    int killedAt = 0;
    for (int n = 1; n <= 200; ++n) {
        SCOPED_TRACE("killed at removal " + std::to_string(n));
        for (const char *file :
             {kCrontab, kSmart, kIntent, schedtest::kTaskFile, schedtest::kWorkingCopy})
            (void)unlink(file);
        testsupport::WriteFile(
            kCrontab,
            std::string(kHead) + "0\t3\t*\t*\t*\troot\t/usr/drav/bin/smartctl -t short /dev/sda\n");
        testsupport::WriteFile(kSmart, "sda\tquick\t7f\t3:30\nsdb\textend\t41\t1:05\n");
        const int killed = testsupport::KilledAtCall({SYS_unlink, SYS_unlinkat}, n,
                                                     [] { return UpdateSmartTasks(); });
        ASSERT_GE(killed, 0) << "the step failed, or its calls cannot be watched here";
        if (killed == 0) break;
        killedAt = n;
        EXPECT_EQ(testsupport::InChild([] { return UpdateSmartTasks(); }), 0);
        EXPECT_FALSE(testsupport::Exists(kSmart));
        EXPECT_FALSE(testsupport::Exists(kIntent));
        EXPECT_EQ(testsupport::NamesWith("/tmp", "scheduled_tasks"),
                  std::vector<std::string>{"scheduled_tasks"});
        EXPECT_EQ(testsupport::NamesWith("/usr/drav/etc", "scheduled_tasks"),
                  std::vector<std::string>{"scheduled_tasks"});
        EXPECT_EQ(testsupport::NamesWith("/usr/drav/etc", "smarttasks"),
                  std::vector<std::string>{});
        EXPECT_EQ(testsupport::NamesWith("/etc", "crontab"), std::vector<std::string>{"crontab"});
    }
    EXPECT_GT(killedAt, 3) << "the step was killed at each of its removals";
}
