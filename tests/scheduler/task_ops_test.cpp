// The task operations over the registered back-ends, and the "task_scheduler"
// plug-ins of a create and an edit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "drav/scheduler_owners.h"
#include "drav_power.h"
#include "drav_scheduler.h"
#include "dravschedgetter.h"
#include "dravschedsetter.h"
#include "drav/inside.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/sched_fixture.h"
#include "support/update_fixture.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The plug-in appends one line for each run and creates the file with the first. An absent file
// therefore means that no plug-in ran, and the order of the lines is the order of the runs.
const char kRecord[] = "/tmp/plugin.record";

// A root-owned plug-in that records its argument and the task values it was given.
void RecordingPlugin(const std::string &event) {
    // The script lands in the directory named after the event and needs mode 0755 to be run. A
    // call with --sdk-mod-ver is answered with 1.0 and leaves before the echo, so the question for
    // the version adds no line to the record.
    WriteFile("/usr/libexec/" + event + "/record",
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
              "echo \"$1 RESULT=$RESULT ORG_NAME=$ORG_NAME NEW_NAME=$NEW_NAME "
              "ORG_HOUR=$ORG_HOUR NEW_HOUR=$NEW_HOUR NEW_TASK_ID=$NEW_TASK_ID "
              "NEW_BACKEND=$NEW_BACKEND NEW_WEEK=$NEW_WEEK\" >> " +
                  std::string(kRecord) + "\n",
              0755);
}

// Gives each test a small machine: a crontab, the model files and a fixed clock. The tests start
// with no stored tasks, which is why the first one saved gets id 1.
class TaskOps : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::MakeDirs("/usr/drav/etc");
        // A line that belongs to no task. The scheduler rewrites this file, and the line has to
        // survive that.
        WriteFile(schedtest::kCrontab, "0\t3\t*\t*\t*\troot\t/usr/bin/foreign\n");
        WriteFile("/.machine-fixture/dev/dravbios", "");
        WriteFile("/.machine-fixture/eup", "2\n");
        testsupport::MakeDirs("/etc.defaults");
        WriteFile("/etc.defaults/dravinfo.conf", "maxlanport=\"1\"\n");
        // Comes after the files are written, so that answers cached from an earlier test's files
        // are not used.
        drav::power::ResetModelCache();
        // With a fixed time and zone, no result depends on when or where the tests run.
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
    // Id -1 stands for a new task, so this load succeeds although nothing is stored yet.
    EXPECT_EQ(DRAVSchedTaskLoad(-1, task.get()), 0);
    EXPECT_EQ(DRAVSchedTaskSetName(task.get(), "smart test"), 0);
    EXPECT_EQ(DRAVSchedTaskSetRunHour(task.get(), 4), 0);
    EXPECT_EQ(DRAVSchedTaskSetRunMin(task.get(), 15), 0);
    EXPECT_EQ(DRAVSchedTaskSetTypeWeekly(task.get()), 0);
    EXPECT_EQ(DRAVSchedTaskSetWeek(task.get(), "0100000"), 0);
    EXPECT_EQ(DRAVSchedTaskSetCmd(task.get(), "/bin/true"), 0);
    // With id -1 the save is a create, and it writes the id it gave back into the record.
    ASSERT_EQ(DRAVSchedTaskSave(task.get()), 0);
    // Starts at a value that would fail the check below if the getter wrote nothing.
    long id = -1;
    ASSERT_EQ(DRAVSchedTaskGetId(&id, task.get()), 0);
    EXPECT_EQ(id, 1);
    // A second record is loaded, so the values compared come from what was stored and not from the
    // memory of the first.
    drav::SchedTaskPtr loaded(DRAVSchedTaskAlloc());
    ASSERT_EQ(DRAVSchedTaskLoad(id, loaded.get()), 0);
    EXPECT_EQ(loaded->id, id);
    EXPECT_STREQ(loaded->szName, "smart test");
    EXPECT_EQ(loaded->runHour, 4u);
    EXPECT_EQ(loaded->runMin, 15u);
    EXPECT_EQ(loaded->type, DRAV_SCHED_TYPE_WEEKLY);
    EXPECT_STREQ(loaded->szWeek, "0100000");
    EXPECT_STREQ(loaded->szCmd, "/bin/true");
    // The test never set these two fields, so they are compared with the first record instead of a
    // fixed value.
    EXPECT_EQ(loaded->state, task->state);
    EXPECT_EQ(loaded->bCanRunFromUI, task->bCanRunFromUI);
}

TEST_F(TaskOps, SaveOfAnAbsentIdStoresNothing) {
    drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
    ASSERT_NE(task, nullptr);
    // Any id other than -1 makes the save an edit, which looks up the stored task first. There is
    // no task 5, so it ends there, before anything is written.
    task->id = 5;
    const std::string crontab = ReadFile(schedtest::kCrontab);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVSchedTaskSave(task.get()), -1);
    EXPECT_TRUE(log.Has(".*get task failed\\. id:\\[5\\].*"));
    EXPECT_EQ(ReadFile(schedtest::kCrontab), crontab);
    // Not even an empty task file may be left behind.
    EXPECT_FALSE(testsupport::Exists(schedtest::kTaskFile));
}

TEST_F(TaskOps, CreateWithoutABackendRunsThePostPluginOnce) {
    RecordingPlugin("task_create");
    drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(testsupport::Exists(kRecord) == false);
    // No back-end has been registered under 7 here, so the create fails.
    task->backend = 7;
    EXPECT_EQ(DRAVSchedTaskCreate(task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x2000);
    // One line only: the failed create runs the plug-in with --post and not with --pre.
    auto lines = testsupport::ReadLines(kRecord);
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix, so the rest of the line is left open. ORG_NAME is
    // empty because a create has no earlier task, and the blank after "Task 1" makes sure the name
    // ends there.
    EXPECT_EQ(lines[0].rfind("--post RESULT=-1 ORG_NAME= NEW_NAME=Task 1 ", 0), 0u) << lines[0];

    task->backend = -2;
    // The old record goes first, so a file found afterwards can only come from the second create.
    unlink(kRecord);
    EXPECT_EQ(DRAVSchedTaskCreate(task.get()), 0);
    EXPECT_FALSE(testsupport::Exists(kRecord)) << "a create through a back-end runs none";
}

TEST_F(TaskOps, EditRunsThePluginsAroundTheChange) {
    drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
    ASSERT_NE(task, nullptr);
    // This first save creates the task with hour 2 and puts its id into the record. That makes the
    // second save of the same record an edit with an old and a new value.
    task->runHour = 2;
    ASSERT_EQ(DRAVSchedTaskSave(task.get()), 0);
    RecordingPlugin("task_edit");
    // The setter cuts a text to its field. Of these 40 letters 31 are left, and the plug-ins must
    // see the cut name.
    const std::string name40(40, 'n');
    DRAVSchedTaskSetName(task.get(), name40.c_str());
    task->runHour = 6;
    ASSERT_EQ(DRAVSchedTaskSave(task.get()), 0);
    auto lines = testsupport::ReadLines(kRecord);
    ASSERT_EQ(lines.size(), 2u);
    // Both runs get the same set of values: ORG_ from the task as it was stored, NEW_ from the
    // record being saved. So --pre already sees the new hour 6, and --post still sees the old hour
    // 2.
    const std::string values =
        " ORG_NAME=Task 1 NEW_NAME=" + std::string(31, 'n') +
        " ORG_HOUR=2 NEW_HOUR=6 NEW_TASK_ID=1 NEW_BACKEND=-2 NEW_WEEK=1111111";
    EXPECT_EQ(lines[0], "--pre RESULT=0" + values);
    EXPECT_EQ(lines[1], "--post RESULT=0" + values);
    // The plug-ins only show what they were told; loading the task again shows that the edit was
    // stored.
    drav::SchedTaskPtr loaded(DRAVSchedTaskAlloc());
    ASSERT_EQ(DRAVSchedTaskLoad(1, loaded.get()), 0);
    EXPECT_EQ(loaded->runHour, 6u);
}

TEST_F(TaskOps, RegistryAndLookups) {
    drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
    ASSERT_NE(task, nullptr);
    testsupport::LogCapture log;
    // -1 is the lowest id allowed, as the mark of a new task, so -2 is turned down as a bad
    // argument before any lookup.
    EXPECT_EQ(DRAVSchedTaskLoad(-2, task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_TRUE(log.Has(".*Invaild Argument \\(-1 <= id\\).*"));

    // One power-on entry. It is found under 71270730 as "Poweron 0" and belongs to back-end -3,
    // although the task was allocated for -2. The next id, 71270731, would be a second entry, so
    // the lookup fails.
    WriteFile("/etc/power_sched.conf", "[Power On schedule]\n25102110\n[Power Off schedule]\n");
    ASSERT_EQ(DRAVSchedTaskGetById(71270730, task.get()), 0);
    EXPECT_EQ(task->backend, -3);
    EXPECT_STREQ(task->szName, "Poweron 0");
    EXPECT_EQ(DRAVSchedTaskGetById(71270731, task.get()), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x2000);

    EXPECT_EQ(DRAVSchedBackendInit(), 0);
    // The init may be called again at any time and still reports success.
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
    // The braces leave every callback null, and only the create is filled in. That is enough,
    // because saving a new task through this back-end needs nothing else.
    third.id = 7;
    third.szName = "third";
    third.fnCreate = [](DRAV_SCHED_TASK *pTask) {
        pTask->id = 77;
        return 0;
    };
    // Starts at 2 since the two built-in back-ends are already in. The loop fills the other 14 of
    // 16 places, and the same id is accepted each time, so duplicates are not turned away.
    for (int i = 2; i < drav::sched::kMaxBackends; ++i)
        EXPECT_EQ(drav::sched::RegisterBackend(third), 0);
    // The seventeenth registration finds no place left.
    EXPECT_EQ(drav::sched::RegisterBackend(third), -1);
    task->backend = 7;
    // Id -1 again makes the save a create, after the lookups above filled the record with a stored
    // task. The 77 proves that the call reached the lambda.
    task->id = -1;
    EXPECT_EQ(DRAVSchedTaskSave(task.get()), 0);
    EXPECT_EQ(task->id, 77);
}

// One program's changes while others make theirs: in each round a task of each back-end
// that stays and one that is deleted again. A lost change shows as a missing task, one
// id given to two tasks (the delete then takes the other's) or a deleted task back.
int ChangeTasks(int process, int rounds) {
    // Runs in a child process, where a failed gtest check would not reach the parent. Each step
    // therefore has a return value of its own, 1 to 7, which becomes visible in the parent's list
    // of statuses; 0 means all went well.
    const DRAV_SCHED_BACKEND *general = drav::sched::RegisteredBackend(-2);
    const DRAV_SCHED_BACKEND *power = drav::sched::RegisteredBackend(-3);
    if (general == nullptr || power == nullptr) return 1;
    for (int r = 0; r < rounds; ++r) {
        for (bool keep : {true, false}) {
            drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
            if (task == nullptr) return 2;
            // The name tells whose task it is, such as "p2 r3 kept", so a lost task can be traced
            // to its process and round.
            snprintf(task->szName, sizeof(task->szName), "p%d r%d %s", process, r,
                     keep ? "kept" : "dropped");
            task->runHour = static_cast<unsigned long>(process);
            task->runMin = static_cast<unsigned long>(r);
            if (DRAVSchedTaskSave(task.get()) != 0) return 3;
            // The delete has to report exactly one task taken out.
            if (!keep && general->fnDelete(task->id) != 1) return 4;

            drav::SchedTaskPtr off(DRAVSchedTaskAlloc());
            if (off == nullptr) return 2;
            // The back-end is chosen before the load of a new task, and the test's own values are
            // written after it, so the load cannot overwrite them.
            off->backend = -3;
            if (DRAVSchedTaskLoad(-1, off.get()) != 0) return 5;
            snprintf(off->szAppArgs, sizeof(off->szAppArgs), "poweroff");
            off->runHour = static_cast<unsigned long>(process);
            // Hour and minute are the only marks of a power entry. Kept ones use minutes 0 to 4
            // and dropped ones 30 to 34: process 2 in round 3 keeps 2:03 and deletes 2:33. A
            // dropped entry that comes back can't pass for a kept one.
            off->runMin = static_cast<unsigned long>(keep ? r : 30 + r);
            if (DRAVSchedTaskSave(off.get()) != 0) return 6;
            if (!keep && power->fnDelete(off->id) != 1) return 7;
        }
    }
    return 0;
}

TEST_F(TaskOps, ChangesOfSeveralProcessesAtOnceKeepEveryTask) {
    constexpr int kProcesses = 4, kRounds = 5;
    std::vector<int> statuses = testsupport::InChildrenAtOnce(
        kProcesses, [](int process) { return ChangeTasks(process, kRounds); });
    const std::vector<int> allDone(kProcesses, 0);
    EXPECT_EQ(statuses, allDone) << "every change reported done";

    // What should be left: 4 processes times 5 rounds, so 20 names and 20 times of day.
    std::set<std::string> wantNames;
    std::set<std::pair<int, int>> wantOff;
    for (int p = 0; p < kProcesses; ++p) {
        for (int r = 0; r < kRounds; ++r) {
            wantNames.insert("p" + std::to_string(p) + " r" + std::to_string(r) + " kept");
            wantOff.insert({p, r});
        }
    }
    // Every task that should remain, once, each under an id of its own.
    drav::SchedTaskListPtr list;
    DRAV_SCHED_TASK *head = nullptr;
    int count = drav::sched::RegisteredBackend(-2)->fnList(&head, nullptr);
    // The list is given to its owner at once, so it is freed even if a later check ends the test.
    // head stays usable for the walk below.
    list.reset(head);
    // A multiset, because a plain set would swallow a task that is listed twice.
    std::multiset<std::string> names;
    std::map<long, int> ids;
    for (const DRAV_SCHED_TASK *t = head; t != nullptr; t = t->next) {
        names.insert(t->szName);
        ++ids[t->id];
    }
    EXPECT_EQ(count, kProcesses * kRounds);
    EXPECT_EQ(names, std::multiset<std::string>(wantNames.begin(), wantNames.end()));
    // Two tasks with one id would share an entry in the map and make it smaller than the list of
    // names.
    EXPECT_EQ(ids.size(), names.size()) << "no id given twice";
    // The task file and the working copy must name the same tasks. Their order is not part of
    // that, hence the sorting.
    std::vector<long> stored = schedtest::StoredIds(schedtest::kTaskFile);
    std::vector<long> working = schedtest::StoredIds(schedtest::kWorkingCopy);
    std::sort(stored.begin(), stored.end());
    std::sort(working.begin(), working.end());
    EXPECT_EQ(stored, working);

    DRAV_POWER_SCHED entries[DRAV_POWER_SCHED_MAX];
    int n = DRAVAutoPowerConfGet(DRAV_POWER_KIND_OFF, DRAV_POWER_SCHED_MAX, entries);
    std::multiset<std::pair<int, int>> off;
    // The pairs are {hour, minute}, as in wantOff: the process is the hour and the round the
    // minute.
    for (int i = 0; i < n; ++i) off.insert({entries[i].hour, entries[i].minute});
    const std::multiset<std::pair<int, int>> everyOff(wantOff.begin(), wantOff.end());
    EXPECT_EQ(off, everyOff);

    // The crontab holds a line for each, and the line that was there before.
    std::map<long, int> runnerLines;
    std::multiset<std::pair<int, int>> checkLines;
    bool foreign = false;
    for (const std::string &line : testsupport::ReadLines(schedtest::kCrontab)) {
        long id = 0;
        // A crontab line has the minute first and then the hour, so the two change places when the
        // pair is stored.
        int min = 0, hour = 0;
        // The five time fields are skipped unread. A blank in the pattern matches any white space,
        // so it fits the tabs of the crontab too, and the result is 1 only if the id was read.
        if (sscanf(line.c_str(),
                   "%*s %*s %*s %*s %*s root /usr/drav/bin/dravschedtask --run id=%ld", &id) == 1)
            ++runnerLines[id];
        else if (line.find("drav_poweroff_feasible_check") != std::string::npos &&
                 sscanf(line.c_str(), "%d %d", &min, &hour) == 2)
            checkLines.insert({hour, min});
        else
            foreign = foreign || line == "0\t3\t*\t*\t*\troot\t/usr/bin/foreign";
    }
    // Both maps hold a count for each id, so this finds a missing line, a line written twice and a
    // line left over from a deleted task.
    EXPECT_EQ(runnerLines, ids);
    // Power-off entries have no runner line; each has a check line at its own time instead.
    EXPECT_EQ(checkLines, off);
    EXPECT_TRUE(foreign);
}

}  // namespace
