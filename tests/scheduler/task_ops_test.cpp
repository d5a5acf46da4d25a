// The task operations over the registered back-ends, and the "task_scheduler"
// plug-ins of a create and an edit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "drav/owners.h"
#include "drav_scheduler.h"
#include "dravschedgetter.h"
#include "dravschedsetter.h"
#include "scheduler/power/power_internal.h"
#include "scheduler/scheduler_internal.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/sched_fixture.h"
#include "support/update_fixture.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const char kRecord[] = "/tmp/plugin.record";

// A root-owned plug-in that records its argument and the task values it was given.
void RecordingPlugin(const std::string &event) {
    WriteFile("/usr/libexec/" + event + "/record",
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
              "echo \"$1 RESULT=$RESULT ORG_NAME=$ORG_NAME NEW_NAME=$NEW_NAME "
              "ORG_HOUR=$ORG_HOUR NEW_HOUR=$NEW_HOUR NEW_TASK_ID=$NEW_TASK_ID "
              "NEW_BACKEND=$NEW_BACKEND NEW_WEEK=$NEW_WEEK\" >> " +
                  std::string(kRecord) + "\n",
              0755);
}

class TaskOps : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::MakeDirs("/usr/drav/etc");
        WriteFile(schedtest::kCrontab, "0\t3\t*\t*\t*\troot\t/usr/bin/foreign\n");
        WriteFile("/.machine-fixture/dev/dravbios", "");
        WriteFile("/.machine-fixture/eup", "2\n");
        testsupport::MakeDirs("/etc.defaults");
        WriteFile("/etc.defaults/dravinfo.conf", "maxlanport=\"1\"\n");
        drav::power::ResetModelCache();
        schedtest::SetNow("UTC", "2026-12-14 12:00");
    }
    // The plug-ins' two-second limits count in the machine's seconds: 20 s
    // each, which only a hanging plug-in reaches on a loaded machine.
    testsupport::MachineFixture machine_{10000};
};

TEST_F(TaskOps, UpdaterSequence) {
    drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->backend, -2);
    EXPECT_EQ(task->id, -1);
    EXPECT_STREQ(task->szName, "Task 1");
    EXPECT_EQ(DRAVSchedTaskLoad(-1, task.get()), 0);
    EXPECT_EQ(DRAVSchedTaskSetName(task.get(), "smart test"), 0);
    EXPECT_EQ(DRAVSchedTaskSetRunHour(task.get(), 4), 0);
    EXPECT_EQ(DRAVSchedTaskSetRunMin(task.get(), 15), 0);
    EXPECT_EQ(DRAVSchedTaskSetTypeWeekly(task.get()), 0);
    EXPECT_EQ(DRAVSchedTaskSetWeek(task.get(), "0100000"), 0);
    EXPECT_EQ(DRAVSchedTaskSetCmd(task.get(), "/bin/true"), 0);
    ASSERT_EQ(DRAVSchedTaskSave(task.get()), 0);
    long id = -1;
    ASSERT_EQ(DRAVSchedTaskGetId(&id, task.get()), 0);
    EXPECT_EQ(id, 1);
    drav::SchedTaskPtr loaded(DRAVSchedTaskAlloc());
    ASSERT_EQ(DRAVSchedTaskLoad(id, loaded.get()), 0);
    EXPECT_EQ(loaded->id, id);
    EXPECT_STREQ(loaded->szName, "smart test");
    EXPECT_EQ(loaded->runHour, 4u);
    EXPECT_EQ(loaded->runMin, 15u);
    EXPECT_EQ(loaded->type, DRAV_SCHED_TYPE_WEEKLY);
    EXPECT_STREQ(loaded->szWeek, "0100000");
    EXPECT_STREQ(loaded->szCmd, "/bin/true");
    EXPECT_EQ(loaded->state, task->state);
    EXPECT_EQ(loaded->bCanRunFromUI, task->bCanRunFromUI);
}

TEST_F(TaskOps, SaveOfAnAbsentIdStoresNothing) {
    drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
    ASSERT_NE(task, nullptr);
    task->id = 5;
    const std::string crontab = ReadFile(schedtest::kCrontab);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVSchedTaskSave(task.get()), -1);
    EXPECT_TRUE(log.Has(".*get task failed\\. id:\\[5\\].*"));
    EXPECT_EQ(ReadFile(schedtest::kCrontab), crontab);
    EXPECT_FALSE(testsupport::Exists(schedtest::kTaskFile));
}

TEST_F(TaskOps, CreateWithoutABackendRunsThePostPluginOnce) {
    RecordingPlugin("task_create");
    drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(testsupport::Exists(kRecord) == false);
    task->backend = 7;
    EXPECT_EQ(DRAVSchedTaskCreate(task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x2000);
    auto lines = testsupport::ReadLines(kRecord);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("--post RESULT=-1 ORG_NAME= NEW_NAME=Task 1 ", 0), 0u) << lines[0];

    task->backend = -2;
    unlink(kRecord);
    EXPECT_EQ(DRAVSchedTaskCreate(task.get()), 0);
    EXPECT_FALSE(testsupport::Exists(kRecord)) << "a create through a back-end runs none";
}

TEST_F(TaskOps, EditRunsThePluginsAroundTheChange) {
    drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
    ASSERT_NE(task, nullptr);
    task->runHour = 2;
    ASSERT_EQ(DRAVSchedTaskSave(task.get()), 0);
    RecordingPlugin("task_edit");
    const std::string name40(40, 'n');
    DRAVSchedTaskSetName(task.get(), name40.c_str());
    task->runHour = 6;
    ASSERT_EQ(DRAVSchedTaskSave(task.get()), 0);
    auto lines = testsupport::ReadLines(kRecord);
    ASSERT_EQ(lines.size(), 2u);
    const std::string values =
        " ORG_NAME=Task 1 NEW_NAME=" + std::string(31, 'n') +
        " ORG_HOUR=2 NEW_HOUR=6 NEW_TASK_ID=1 NEW_BACKEND=-2 NEW_WEEK=1111111";
    EXPECT_EQ(lines[0], "--pre RESULT=0" + values);
    EXPECT_EQ(lines[1], "--post RESULT=0" + values);
    drav::SchedTaskPtr loaded(DRAVSchedTaskAlloc());
    ASSERT_EQ(DRAVSchedTaskLoad(1, loaded.get()), 0);
    EXPECT_EQ(loaded->runHour, 6u);
}

TEST_F(TaskOps, RegistryAndLookups) {
    drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
    ASSERT_NE(task, nullptr);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVSchedTaskLoad(-2, task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_TRUE(log.Has(".*Invaild Argument \\(-1 <= id\\).*"));

    WriteFile("/etc/power_sched.conf", "[Power On schedule]\n25102110\n[Power Off schedule]\n");
    ASSERT_EQ(DRAVSchedTaskGetById(71270730, task.get()), 0);
    EXPECT_EQ(task->backend, -3);
    EXPECT_STREQ(task->szName, "Poweron 0");
    EXPECT_EQ(DRAVSchedTaskGetById(71270731, task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x2000);

    EXPECT_EQ(DRAVSchedBackendInit(), 0);
    EXPECT_EQ(DRAVSchedBackendInit(), 0) << "a second time";
    const DRAV_SCHED_BACKEND *general = drav::sched::RegisteredBackend(-2);
    const DRAV_SCHED_BACKEND *power = drav::sched::RegisteredBackend(-3);
    ASSERT_NE(general, nullptr);
    ASSERT_NE(power, nullptr);
    EXPECT_STREQ(general->szName, "dravschedule");
    EXPECT_STREQ(power->szName, "dravautopower");
    EXPECT_EQ(drav::sched::RegisteredBackend(7), nullptr);

    // A third back-end takes the next index; the registry holds 16.
    DRAV_SCHED_BACKEND third = {};
    third.id = 7;
    third.szName = "third";
    third.fnCreate = [](DRAV_SCHED_TASK *pTask) {
        pTask->id = 77;
        return 0;
    };
    for (int i = 2; i < drav::sched::kMaxBackends; ++i)
        EXPECT_EQ(drav::sched::RegisterBackend(third), 0);
    EXPECT_EQ(drav::sched::RegisterBackend(third), -1);
    task->backend = 7;
    task->id = -1;
    EXPECT_EQ(DRAVSchedTaskSave(task.get()), 0);
    EXPECT_EQ(task->id, 77);
}

}  // namespace
