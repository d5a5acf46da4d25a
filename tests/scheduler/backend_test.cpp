// The general back-end: task files, ids, crontab lines and the cron reload.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "drav_scheduler.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/kill_moments.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "support/sched_fixture.h"
#include "support/wait.h"

using schedtest::DailyTask;
using schedtest::kCrontab;
using schedtest::kTaskFile;
using schedtest::kWorkingCopy;
using schedtest::StoredIds;
using schedtest::Task;
using schedtest::WriteTaskFile;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The line with id=99 is a runner line under /tmp whose task is not stored. A sync drops it and
// keeps the other lines in their order, which gives kForeignKept. A test that expects kForeign
// itself therefore proves that no sync touched the crontab.
const char kForeign[] =
    "# the system's own jobs\n"
    "SHELL=/bin/sh\n"
    "0\t3\t*\t*\t*\troot\t/usr/bin/foreign\n"
    "30\t1\t*\t*\t*\troot\t/tmp/dravschedtask --run id=99\n"
    "15\t*\t*\t*\t*\troot\t/usr/bin/other --quiet\n";
const char kForeignKept[] =
    "# the system's own jobs\n"
    "SHELL=/bin/sh\n"
    "0\t3\t*\t*\t*\troot\t/usr/bin/foreign\n"
    "15\t*\t*\t*\t*\troot\t/usr/bin/other --quiet\n";

// The crontab must be there before a change, because a sync edits the file it finds and does not
// make one. The clock is fixed since next trigger times depend on it, and tests that need another
// time set it again.
class SchedBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::MakeDirs("/usr/drav/etc");
        WriteFile(kCrontab, kForeign);
        schedtest::SetNow("UTC", "2013-05-10 12:00");
        be_ = schedtest::GeneralBackend();
    }
    // Creates the task, expecting the id.
    void Create(DRAV_SCHED_TASK *t, long id) {
        // A failed assert leaves just this helper, not the test that called it, so the test's
        // later checks still run and may fail as a consequence.
        ASSERT_EQ(be_.fnCreate(t), 0);
        EXPECT_EQ(t->id, id);
    }
    DRAV_SCHED_BACKEND be_{};
};

// Gives a runner line up to "id="; the caller appends the id and the newline. The five fields
// arrive already joined by tabs.
std::string Line(const char *fields) {
    return std::string(fields) + "\troot\t/usr/drav/bin/dravschedtask --run id=";
}

}  // namespace

TEST(SchedBackendInit, NameAndOperations) {
    DRAV_SCHED_BACKEND b{};
    testsupport::LogCapture log;
    EXPECT_EQ(dravschedule_init("dravautopower", &b), -1);
    EXPECT_TRUE(log.Has(".* backend name is mismatch for dravschedule!! \\[dravautopower\\]"));
    // The structure was zeroed above, so a null operation here shows that the name is checked
    // before anything is filled in.
    EXPECT_EQ(b.fnCreate, nullptr) << "nothing filled";
    EXPECT_EQ(dravschedule_init(nullptr, &b), -1);
    EXPECT_EQ(dravschedule_init("dravschedule", nullptr), -1);
    const char *name = "dravschedule";
    ASSERT_EQ(dravschedule_init(name, &b), 0);
    // This compares pointers, not text: the back-end keeps the caller's pointer, so the name has
    // to live as long as the structure.
    EXPECT_EQ(b.szName, name);
    // Unlike the power back-end, this one claims no range of ids, and its fnIsOwned stays null.
    EXPECT_EQ(b.fnIsOwned, nullptr);
    // The operations have different function types; casting them to void * lets one loop check
    // them all.
    for (void *op :
         {(void *)b.fnSync, (void *)b.fnCreate, (void *)b.fnSet, (void *)b.fnDelete,
          (void *)b.fnGetDefault, (void *)b.fnGetById, (void *)b.fnRun, (void *)b.fnList})
        EXPECT_NE(op, nullptr);
}

// Compares the whole crontab after each change, so a wrong line, a lost foreign line and a changed
// order all show. The tasks get ids 1 to 10 in the order of the rows, and the later steps rely on
// those ids.
TEST_F(SchedBackend, CrontabGoldenAfterCreateSetDelete) {
    struct Row {
        int type = 0;
        unsigned long hour = 0, min = 0, repeat = 0, last = 0, day = 0, month = 0;
        const char *week = "1111111";
        int state = 0;
        const char *fields = nullptr;  // nullptr: no line
    };
    // Repeats start at the run hour and stop at the last work hour, which is included: 8 every 4
    // until 18 gives 8,12,16, and 20 every 3 until 23 gives 20,23. With a last hour of 5, before
    // the start, just the 8 remains. The rows without fields are a week with no day and a disabled
    // task.
    const Row rows[] = {
        {.type = 1, .hour = 3, .min = 30, .state = 1, .fields = "30\t3\t*\t*\t*"},
        {.type = 1,
         .hour = 8,
         .repeat = 4,
         .last = 18,
         .state = 1,
         .fields = "0\t8,12,16\t*\t*\t*"},
        {.type = 1, .hour = 8, .repeat = 4, .last = 5, .state = 1, .fields = "0\t8\t*\t*\t*"},
        {.type = 1, .hour = 20, .repeat = 3, .last = 23, .state = 1, .fields = "0\t20,23\t*\t*\t*"},
        {.type = 2,
         .hour = 10,
         .min = 5,
         .week = "0100010",
         .state = 1,
         .fields = "5\t10\t*\t*\t1,5"},
        {.type = 2, .hour = 10, .min = 5, .week = "0000000", .state = 1},
        {.type = 3, .day = 15, .state = 1, .fields = "0\t0\t15\t*\t*"},
        {.type = 4,
         .hour = 6,
         .min = 7,
         .day = 1,
         .month = 3,
         .state = 1,
         .fields = "7\t6\t1\t3\t*"},
        {.hour = 9, .day = 11, .month = 7, .state = 1, .fields = "0\t9\t11\t7\t*"},
        {.type = 1, .hour = 4, .min = 4},
    };
    // The first creation already drops the unstored id=99 line, so the expected text starts from
    // kForeignKept.
    std::string want = kForeignKept;
    long id = 0;
    for (const Row &r : rows) {
        Task t = DailyTask(r.hour, r.min);
        t->type = r.type;
        t->repeatHour = r.repeat;
        t->lastWorkHour = r.last;
        t->startYear = 2013;
        t->startDay = r.day;
        t->startMonth = r.month;
        t->state = r.state;
        strcpy(t->szWeek, r.week);
        Create(t.get(), ++id);
        if (r.fields != nullptr) want += Line(r.fields) + std::to_string(id) + "\n";
        // A task without a line must leave the crontab as the task before it did, which is why
        // want grows only for rows with fields.
        EXPECT_EQ(ReadFile(kCrontab), want) << "after task " << id;
        EXPECT_STREQ(t->szName, ("Task " + std::to_string(id)).c_str());
    }
    EXPECT_EQ(StoredIds(kTaskFile).size(), 10u) << "every task stored, with a line or not";
    EXPECT_EQ(ReadFile(kTaskFile), ReadFile(kWorkingCopy));

    // Set: task 1 moves to 04:45, its line with it, in id order.
    Task t = schedtest::NewTask();
    // fnSet stores the whole task, so the test reads it back first and changes two fields; the
    // others keep their stored values.
    ASSERT_EQ(be_.fnGetById(1, t.get()), 1);
    t->runHour = 4;
    t->runMin = 45;
    ASSERT_EQ(be_.fnSet(t.get()), 0);
    std::string after = want;
    // The replaced text is six characters, "30", a tab, "3", a tab and "*". Overwriting it in
    // place also states that the line keeps its position.
    after.replace(after.find("30\t3\t*"), 6, "45\t4\t*");
    EXPECT_EQ(ReadFile(kCrontab), after);

    // Delete: task 2's line goes; an id without a section leaves everything alone.
    ASSERT_EQ(be_.fnDelete(2), 1);
    // The id and the newline belong to the erased text, so that exactly the one line of task 2
    // goes.
    std::string line2 = Line("0\t8,12,16\t*\t*\t*") + "2\n";
    after.erase(after.find(line2), line2.size());
    EXPECT_EQ(ReadFile(kCrontab), after);
    // Equal contents would not tell whether the file was written again. A crontab replaced by a
    // new file would normally show another inode number.
    struct stat before, now;
    ASSERT_EQ(stat(kCrontab, &before), 0);
    EXPECT_EQ(be_.fnDelete(50), 0);
    ASSERT_EQ(stat(kCrontab, &now), 0);
    EXPECT_EQ(before.st_ino, now.st_ino) << "not rewritten";
    EXPECT_EQ(StoredIds(kTaskFile), (std::vector<long>{1, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(SchedBackend, RefusedValuesWriteNothing) {
    // Each row spoils one value and keeps the others acceptable for its type, so a refusal can
    // come from nothing but the value it names.
    struct Row {
        const char *what;
        int type = 0;
        unsigned long hour = 0, min = 0, day = 0, month = 0, repeat = 0, last = 0;
    } rows[] = {{.what = "hour 24", .type = 1, .hour = 24, .day = 1, .month = 1},
                {.what = "repeat hour 24", .type = 1, .day = 1, .month = 1, .repeat = 24},
                {.what = "a wrapped repeat hour",
                 .type = 1,
                 .hour = 18,
                 .day = 1,
                 .month = 1,
                 .repeat = static_cast<unsigned long>(-4)},
                {.what = "last work hour 24", .type = 1, .day = 1, .month = 1, .last = 24},
                // A daily task's date is not looked at, but it must read back.
                {.what = "daily day 32", .type = 1, .day = 32, .month = 1},
                {.what = "daily month 13", .type = 1, .day = 1, .month = 13},
                {.what = "minute 60", .type = 1, .min = 60, .day = 1, .month = 1},
                {.what = "monthly day 0", .type = 3, .month = 1},
                {.what = "monthly day 32", .type = 3, .day = 32, .month = 1},
                {.what = "once day 0", .month = 5},
                {.what = "once month 13", .day = 5, .month = 13},
                {.what = "yearly month 0", .type = 4, .day = 5},
                // Dates that no year has: cron would never run the line.
                {.what = "yearly 30 February", .type = 4, .day = 30, .month = 2},
                {.what = "yearly 31 April", .type = 4, .day = 31, .month = 4},
                {.what = "yearly 31 June", .type = 4, .day = 31, .month = 6},
                {.what = "once 31 February", .day = 31, .month = 2},
                {.what = "once 31 September", .day = 31, .month = 9},
                {.what = "once 31 November", .day = 31, .month = 11}};
    // A stored task gives the files contents to compare against, and gives fnSet an id that
    // exists.
    Task ok = DailyTask(1, 1);
    Create(ok.get(), 1);
    std::string crontab = ReadFile(kCrontab), tasks = ReadFile(kTaskFile);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Task t = DailyTask(r.hour, r.min);
        t->type = r.type;
        t->startDay = r.day;
        t->startMonth = r.month;
        t->repeatHour = r.repeat;
        t->lastWorkHour = r.last;
        // Clears the error of the row before, which would otherwise satisfy the check below even
        // if this creation set none.
        QLIBCErrSet(0);
        EXPECT_EQ(be_.fnCreate(t.get()), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        // Id 1 is stored, so this refusal is about the value and not about a missing task.
        t->id = 1;
        EXPECT_EQ(be_.fnSet(t.get()), -1);
        EXPECT_EQ(ReadFile(kCrontab), crontab);
        EXPECT_EQ(ReadFile(kTaskFile), tasks);
        EXPECT_EQ(ReadFile(kWorkingCopy), tasks);
    }
    Task unstored = DailyTask(1, 1);
    EXPECT_EQ(be_.fnSet(unstored.get()), -1) << "id -1 is never stored";
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(ReadFile(kTaskFile), tasks);
    // A daily task's start date is not looked at (the default task has 0/0/0).
    Task daily = DailyTask(2, 2);
    // The task gets id 2, which also shows that none of the refused creations used up an id.
    Create(daily.get(), 2);
}

// A bad task must not cost the others their lines. The sync succeeds, writes the line of task 1
// and logs the two it passed over, each for its own reason.
TEST_F(SchedBackend, StoredBadTaskIsSkippedByTheSync) {
    Task good = DailyTask(1, 0);
    good->id = 1;
    // Hour 30 does not read back; a monthly task on day 0 reads but has no line.
    Task bad = DailyTask(30, 0);
    bad->id = 2;
    Task dayless = DailyTask(1, 0);
    dayless->id = 3;
    dayless->type = DRAV_SCHED_TYPE_MONTHLY;
    // Written straight to the working copy, since fnCreate refuses such values and they could not
    // get there through the back-end.
    WriteTaskFile(kWorkingCopy, {good.get(), bad.get(), dayless.get()});
    testsupport::LogCapture log;
    ASSERT_EQ(be_.fnSync(), 0) << testing::PrintToString(log.Texts());
    EXPECT_EQ(ReadFile(kCrontab), std::string(kForeignKept) + Line("0\t1\t*\t*\t*") + "1\n");
    log.ExpectHasAll({".* parm_table\\[15\\]\\.fnFromHashStr failed\\.",
                      ".* Init task from hash failed\\. \\[0x4000 .*",
                      ".* task \\[3\\] has no valid crontab line; skipped"});
}

// Cron runs the runner as root: its lines name it where only root can write. The
// lines that earlier releases wrote with the runner under /tmp are still ours:
// the start and every sync write them anew at the runner's place, and drop the
// line of a task that is not stored.
TEST_F(SchedBackend, RunnerLinesOfTmpMoveToTheRunnersPlace) {
    Task daily = DailyTask(3, 30);
    daily->id = 1;
    Task weekly = DailyTask(1, 5);
    weekly->id = 2;
    weekly->type = DRAV_SCHED_TYPE_WEEKLY;
    // The first character is Sunday and the last is Saturday, so this week becomes 0,6 in the
    // line.
    strcpy(weekly->szWeek, "1000001");
    WriteTaskFile(kWorkingCopy, {daily.get(), weekly.get()});
    WriteTaskFile(kTaskFile, {daily.get(), weekly.get()});
    // Starts from kForeign, so the old crontab has three runner lines under /tmp: two of stored
    // tasks, which move, and id=99, which goes.
    const std::string old = std::string(kForeign) +
                            "30\t3\t*\t*\t*\troot\t/tmp/dravschedtask --run id=1\n"
                            "5\t1\t*\t*\t0,6\troot\t/tmp/dravschedtask --run id=2\n";
    const std::string want = std::string(kForeignKept) +
                             "30\t3\t*\t*\t*\troot\t/usr/drav/bin/dravschedtask --run id=1\n"
                             "5\t1\t*\t*\t0,6\troot\t/usr/drav/bin/dravschedtask --run id=2\n";
    const struct {
        const char *what;
        std::function<int()> sync;
    } rows[] = {
        {"the start", [] { return testsupport::InChild([] { return DRAVSchedBackendInit(); }); }},
        {"a sync", [this] { return be_.fnSync(); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // The row before has already moved the lines, so the old crontab is put back for each way
        // of syncing.
        WriteFile(kCrontab, old);
        ASSERT_EQ(row.sync(), 0);
        EXPECT_EQ(ReadFile(kCrontab), want);
    }
}

// A new task takes the smallest free id from 1 up, whatever the order of the sections in the file.
// {4, 1, 2, 3, 7} gives 5, and {2, 3} gives 1.
TEST_F(SchedBackend, NextIds) {
    struct {
        std::vector<long> ids;
        long next;
    } cases[] = {{{}, 1},
                 {{1, 2, 4}, 3},
                 {{2, 3}, 1},
                 {{1, 2}, 3},
                 {{4, 1, 2, 3, 7}, 5},
                 // The largest id a file can hold is no reason to count past it.
                 {{1, 9223372036854775807L}, 2},
                 {{2, 1, 9223372036854775807L, 3}, 4},
                 {{9223372036854775807L}, 1},
                 // Ids below 1 are none that a task gets.
                 {{-5, 1}, 2},
                 {{-3, 0, 1, 2}, 3}};
    for (const auto &c : cases) {
        std::vector<Task> tasks;
        std::vector<const DRAV_SCHED_TASK *> ptrs;
        for (long id : c.ids) {
            tasks.push_back(DailyTask(1, 1));
            tasks.back()->id = id;
            ptrs.push_back(tasks.back().get());
        }
        // Both files are replaced in each round, because the creation at the end of the round
        // before added a task to them.
        WriteTaskFile(kWorkingCopy, ptrs);
        WriteTaskFile(kTaskFile, ptrs);
        Task d = schedtest::NewTask();
        // The default task already bears the name of the next id but has id -1 itself. Asking for
        // it reserves nothing; the id is given by fnCreate, which must arrive at the same number.
        ASSERT_EQ(be_.fnGetDefault(d.get()), 0);
        EXPECT_STREQ(d->szName, ("Task " + std::to_string(c.next)).c_str());
        EXPECT_EQ(d->id, -1);
        EXPECT_EQ(d->startYear, 0u);
        EXPECT_STREQ(d->szWeek, "1111111");
        EXPECT_STREQ(d->szEditDialog, "DRAV.WDK.TaskScheduler.EditDialog");
        EXPECT_EQ(d->type, DRAV_SCHED_TYPE_DAILY);
        EXPECT_EQ(d->state, DRAV_SCHED_STATE_ENABLED);
        Task t = DailyTask(5, 5);
        Create(t.get(), c.next);
    }
}

TEST_F(SchedBackend, ListAndGetById) {
    Task a = DailyTask(13, 15);
    a->id = 1;
    Task b = DailyTask(11, 0);
    b->id = 3;
    WriteTaskFile(kWorkingCopy, {a.get(), b.get()});
    DRAV_SCHED_TASK *list = nullptr;
    ASSERT_EQ(be_.fnList(&list, nullptr), 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->id, 3) << "the reverse of the file's order";
    // It is 12:00 on 10 May. 11:00 has passed, so task 3 runs tomorrow, while 13:15 is still to
    // come today.
    EXPECT_STREQ(list->szNextTriggerTime, "2013-05-11 11:00");
    EXPECT_EQ(list->next->id, 1);
    EXPECT_STREQ(list->next->szNextTriggerTime, "2013-05-10 13:15");
    EXPECT_EQ(list->next->backend, -2);
    // Appended after what the list held; a filter leaves tasks out.
    ASSERT_EQ(be_.fnList(&list, [](const DRAV_SCHED_TASK *t) { return t->id == 1 ? 1 : 0; }), 1);
    EXPECT_EQ(list->next->next->id, 1);
    EXPECT_EQ(list->next->next->next, nullptr);
    DRAVSchedTaskListFree(&list);

    Task t = schedtest::NewTask();
    // An absent id is an answer, 0, and not an error: the caller's structure is still filled in,
    // with the state that says the task does not exist. A null structure is the error, -1.
    EXPECT_EQ(be_.fnGetById(2, t.get()), 0);
    EXPECT_EQ(t->state, DRAV_SCHED_STATE_NOT_EXISTED);
    EXPECT_EQ(t->backend, -2);
    EXPECT_EQ(be_.fnGetById(3, t.get()), 1);
    EXPECT_EQ(t->runHour, 11u);
    EXPECT_EQ(be_.fnGetById(3, nullptr), -1);
}

// A working copy is used only when it is a regular file of root's that others cannot write. In the
// other cases the back-end builds it again from the stored task file, and what was planted there
// must have no effect.
TEST_F(SchedBackend, WorkingCopyCases) {
    Task a = DailyTask(1, 1);
    a->id = 1;
    Task b = DailyTask(2, 2);
    b->id = 2;
    // The fake id tells the sources apart. Were the planted copy read, the list would have one
    // task and the next id would be 1; the stored tasks give two and 3.
    Task fake = DailyTask(3, 3);
    fake->id = 5;
    struct {
        const char *what;
        void (*plant)();
    } cases[] = {
        {"missing", [] {}},
        {"not root's", [] { ASSERT_EQ(chown(kWorkingCopy, 1000, 1000), 0); }},
        {"writable by others", [] { ASSERT_EQ(chmod(kWorkingCopy, 0666), 0); }},
        {"a link",
         [] {
             // The moved file is still root's and well formed, so being reached through a link is
             // the one thing wrong with it.
             ASSERT_EQ(rename(kWorkingCopy, "/tmp/planted"), 0);
             ASSERT_EQ(symlink("/tmp/planted", kWorkingCopy), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteTaskFile(kTaskFile, {a.get(), b.get()});
        // Removes what the round before left. Either name may be absent, so the results are not
        // checked.
        unlink(kWorkingCopy);
        unlink("/tmp/planted");
        if (strcmp(c.what, "missing") != 0) {
            WriteTaskFile(kWorkingCopy, {fake.get()});
            c.plant();
        }
        // Stays empty except in the link row, and so decides whether the last check of the round
        // applies.
        std::string planted = testsupport::Exists("/tmp/planted") ? ReadFile("/tmp/planted") : "";
        // The stored tasks come back, and a new task takes a free id.
        DRAV_SCHED_TASK *list = nullptr;
        EXPECT_EQ(be_.fnList(&list, nullptr), 2);
        DRAVSchedTaskListFree(&list);
        Task t = DailyTask(4, 4);
        Create(t.get(), 3);
        EXPECT_EQ(StoredIds(kTaskFile), (std::vector<long>{1, 2, 3}));
        EXPECT_EQ(StoredIds(kWorkingCopy), (std::vector<long>{1, 2, 3}));
        struct stat st;
        // lstat does not follow links, so a link left in place would fail the check for a regular
        // file.
        ASSERT_EQ(lstat(kWorkingCopy, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        if (!planted.empty()) {
            EXPECT_EQ(ReadFile("/tmp/planted"), planted) << "not followed";
        }
    }
}

TEST_F(SchedBackend, WorkingCopyThatCannotBeRebuiltStopsEveryChange) {
    Task a = DailyTask(1, 1);
    a->id = 1;
    WriteTaskFile(kTaskFile, {a.get()});
    std::string stored = ReadFile(kTaskFile);
    // A directory with something in it stands at the working copy's place. Neither unlinking it
    // nor renaming a file over it works, so the copy cannot be rebuilt, even by root.
    testsupport::MakeDirs(std::string(kWorkingCopy) + "/inside");
    Task t = DailyTask(4, 4);
    // Changes and reads alike return -1. Carrying on with an empty set of tasks would overwrite
    // the stored ones and drop their lines from the crontab.
    EXPECT_EQ(be_.fnCreate(t.get()), -1);
    EXPECT_EQ(be_.fnDelete(1), -1);
    DRAV_SCHED_TASK *list = nullptr;
    EXPECT_EQ(be_.fnList(&list, nullptr), -1);
    EXPECT_EQ(list, nullptr);
    Task got = schedtest::NewTask();
    EXPECT_EQ(be_.fnGetById(1, got.get()), -1);
    EXPECT_EQ(ReadFile(kTaskFile), stored) << "the stored tasks stay";
    // Equal to kForeign and not kForeignKept: the id=99 line is still there, so no sync ran.
    EXPECT_EQ(ReadFile(kCrontab), kForeign);
}

// With neither file the back-end has no tasks, which is not an error, and the first creation makes
// both files with the same contents.
TEST_F(SchedBackend, NeitherFileAndPlantedTaskFileLink) {
    unlink(kTaskFile);
    unlink(kWorkingCopy);
    DRAV_SCHED_TASK *list = nullptr;
    EXPECT_EQ(be_.fnList(&list, nullptr), 0);
    Task t = DailyTask(4, 4);
    Create(t.get(), 1);
    EXPECT_EQ(StoredIds(kTaskFile), std::vector<long>{1});
    EXPECT_EQ(ReadFile(kTaskFile), ReadFile(kWorkingCopy));
    struct stat st;
    ASSERT_EQ(stat(kTaskFile, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // A link at the task file's place is replaced by the file, its target untouched.
    WriteFile("/tmp/target", "keep\n");
    ASSERT_EQ(unlink(kTaskFile), 0);
    ASSERT_EQ(symlink("/tmp/target", kTaskFile), 0);
    Task u = DailyTask(5, 5);
    testsupport::LogCapture log;
    // The id is 2 because task 1 is still known from the working copy, though the stored file is
    // now a link to unrelated text.
    Create(u.get(), 2);
    EXPECT_TRUE(log.Texts().empty()) << testing::PrintToString(log.Texts());
    EXPECT_EQ(ReadFile("/tmp/target"), "keep\n");
    ASSERT_EQ(lstat(kTaskFile, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(StoredIds(kTaskFile), (std::vector<long>{1, 2})) << "rebuilt from the working copy";
}

// A return of -1 does not mean that nothing changed: the task is stored with id 1 and only its
// line is missing. A caller that simply tries again would add a second task.
TEST_F(SchedBackend, MissingCrontabFailsWithTheTaskStored) {
    unlink(kCrontab);
    Task t = DailyTask(4, 4);
    testsupport::LogCapture log;
    EXPECT_EQ(be_.fnCreate(t.get()), -1);
    EXPECT_TRUE(log.Has(".* sync crontab failed\\. .*"));
    EXPECT_EQ(StoredIds(kTaskFile), std::vector<long>{1});
    EXPECT_FALSE(testsupport::Exists(kCrontab));
}

// A newline within a command survives storing and loading, while one in a name comes back as a
// space.
TEST_F(SchedBackend, CommandsRoundTripThroughTheTaskFile) {
    // The copy below is unbounded, so szCmd must hold the longest command and its terminator,
    // 16384 bytes.
    for (size_t len : {12285ul, 12286ul, 16383ul}) {
        SCOPED_TRACE(len);
        std::string cmd(len, 'q');
        cmd[len / 2] = '\n';
        Task t = DailyTask(1, 1);
        strcpy(t->szCmd, cmd.c_str());
        strcpy(t->szName, "a\nb");
        ASSERT_EQ(be_.fnCreate(t.get()), 0);
        Task back = schedtest::NewTask();
        ASSERT_EQ(be_.fnGetById(t->id, back.get()), 1);
        EXPECT_EQ(std::string(back->szCmd), cmd);
        EXPECT_STREQ(back->szName, "a b");
    }
}

// Each sync signals cron once, and a creation or deletion includes one sync. More signals would
// make cron reload for nothing; fewer would leave it on the old lines.
TEST_F(SchedBackend, CronGetsOneSignalPerSync) {
    schedtest::StandInCron cron;
    ASSERT_EQ(be_.fnSync(), 0);
    EXPECT_EQ(cron.Hups(), 1u);
    Task t = DailyTask(4, 4);
    Create(t.get(), 1);
    EXPECT_EQ(cron.Hups(), 2u);
    ASSERT_EQ(be_.fnDelete(1), 1);
    EXPECT_EQ(cron.Hups(), 3u);
    EXPECT_EQ(be_.fnDelete(1), 0) << "nothing removed, no sync";
    EXPECT_EQ(cron.Hups(), 3u);
}

// To kill(), -1 means every process the caller may signal, 0 its own process group and 1 is init,
// so such numbers must be refused before the call. "12abc" shows that leading digits are not
// enough. The sync itself still succeeds, as the crontab is written.
TEST_F(SchedBackend, BadPidFilesSignalNothing) {
    schedtest::StandInCron cron;
    for (const char *content : {"-1\n", "1\n", "0\n", "abc\n", "", "12abc\n"}) {
        SCOPED_TRACE(content);
        WriteFile("/var/run/crond.pid", content);
        testsupport::LogCapture log;
        EXPECT_EQ(be_.fnSync(), 0);
        EXPECT_TRUE(log.Has(".* Failed to hup crond\\."));
    }
    EXPECT_EQ(cron.Hups(), 0u);
    unlink("/var/run/crond.pid");
    testsupport::LogCapture log;
    EXPECT_EQ(be_.fnSync(), 0);
    EXPECT_TRUE(log.Texts().empty()) << "no pid file: nothing to signal";
}

// A change clears what a killed change left in /tmp, root's copy and the
// rewrite's temporary beside it, and only that: a file that an account put
// at such a name stays its own.
TEST_F(SchedBackend, AChangeSweepsOnlyRootsLeftCopies) {
    // copy and rewrite play the leftovers of a killed change, one name being the other plus a
    // suffix. theirs has the same pattern as copy but belongs to an account, so the name alone
    // cannot decide what is swept.
    std::string copy, rewrite, theirs;
    {
        qlibc::Fd a(qlibc::file::MakeTemp("/tmp/scheduled_tasks.tmp.XXXXXX", &copy));
        qlibc::Fd b(qlibc::file::MakeTemp((copy + ".XXXXXX").c_str(), &rewrite));
        qlibc::Fd c(qlibc::file::MakeTemp("/tmp/scheduled_tasks.tmp.XXXXXX", &theirs));
        ASSERT_TRUE(a.Ok() && b.Ok() && c.Ok());
        // MakeTemp is used here to find a free name that fits the pattern. Its file is removed so
        // that the planted one can take the name.
        ASSERT_EQ(unlink(theirs.c_str()), 0);
        testsupport::PlantFile(theirs, "the account's");
    }
    Task t = DailyTask(1, 1);
    Create(t.get(), 1);
    EXPECT_FALSE(testsupport::Exists(copy));
    EXPECT_FALSE(testsupport::Exists(rewrite));
    EXPECT_EQ(ReadFile(theirs), "the account's");
}

// Kills a process that keeps creating and deleting, then checks that each file reads as a whole.
// The files are not reset between rounds, so each new process also has to carry on from what the
// last kill left.
TEST_F(SchedBackend, CrashLeavesWholeFiles) {
    // The fixed seed repeats the same delays in each run, though where in a change the kill lands
    // still depends on the machine.
    std::mt19937 rng(12345);
    // Set by the start step and read after the kill; it is how the two steps share whether a first
    // task was stored.
    bool ready = false;
    testsupport::KillAtRandomMoments(
        {{.rounds = 6, .fromMs = 20, .toMs = 100}}, rng,
        {.start =
             [&ready] {
                 testsupport::RunningChild creator([](testsupport::ChildSteps &steps) {
                     DRAV_SCHED_BACKEND b = schedtest::GeneralBackend();
                     for (;;) {
                         Task t = DailyTask(3, 7);
                         if (b.fnCreate(t.get()) != 0) return 1;
                         // The kill comes only after a first task is stored, however slow
                         // the machine.
                         steps.Ready();
                         // Deletions leave gaps that later creations fill: after 1, 2 and 3, task
                         // 2 goes and the next creation is 2 again. A result of 0, nothing to
                         // delete, is accepted; just a negative one ends the loop.
                         if (t->id % 3 == 0 && b.fnDelete(t->id - 1) < 0) return 2;
                     }
                 });
                 ready = creator.Ready();
                 return creator.Detach();
             },
         .afterKill =
             [&ready](const testsupport::KilledRound &round) {
                 EXPECT_TRUE(ready) << "a first task was created";
                 EXPECT_TRUE(round.killed) << "the loop ran until killed";
                 std::vector<long> stored = StoredIds(kTaskFile);
                 std::vector<long> working = StoredIds(kWorkingCopy);
                 EXPECT_FALSE(stored.empty());
                 // The working copy follows the stored file; at most the change in flight
                 // differs.
                 EXPECT_LE(stored.size() > working.size() ? stored.size() - working.size()
                                                          : working.size() - stored.size(),
                           1u);
                 // Spells out the complete shape of a runner line. The match covers the line from
                 // end to end, so one cut short or run together with another fails.
                 std::regex ours(
                     "[0-9]+\t[0-9,]+\t(\\*|[0-9]+)\t(\\*|[0-9]+)\t(\\*|[0-9,]+)\troot\t"
                     "/usr/drav/bin/dravschedtask --run id=[0-9]+");
                 std::string foreign = kForeignKept;
                 for (const std::string &line : testsupport::ReadLines(kCrontab)) {
                     // Lines that are not the runner's must come from the original crontab. The
                     // newline is added before the search so that a line cut off at its end does
                     // not pass as a part of the whole one.
                     if (line.find("/usr/drav/bin/dravschedtask") == std::string::npos)
                         EXPECT_NE(foreign.find(line + "\n"), std::string::npos) << line;
                     else
                         EXPECT_TRUE(std::regex_match(line, ours)) << line;
                 }
                 return round.killed;
             }});
}

namespace {

// The ids that the runner lines of the crontab start.
std::vector<long> LineIds() {
    // Reads the number after the mark. Lines that name the runner under /tmp do not have this mark
    // and are not counted.
    std::vector<long> ids;
    const std::string mark = "/usr/drav/bin/dravschedtask --run id=";
    for (const std::string &line : testsupport::ReadLines(kCrontab)) {
        size_t at = line.find(mark);
        if (at != std::string::npos) ids.push_back(std::stol(line.substr(at + mark.size())));
    }
    // Sorted because the callers search the result by halving and compare it with another sorted
    // list.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

// Creations, changes and deletions killed at random moments: each task is stored
// with its crontab line or not stored, the start (the registry's set-up in a new
// process) leaves the lines of the stored tasks alone, and the next change leaves
// no temporary file of a killed one.
TEST_F(SchedBackend, AKilledChangeLeavesEachTaskWithItsLineOrNotStored) {
    std::mt19937 rng(58);
    // Counts the rounds in which the kill left crontab and task files apart, so the end of the
    // test can tell whether it met that state at all.
    int unaligned = 0;
    testsupport::KillAtRandomMoments(
        30, rng,
        [] {
            // Each round starts without tasks and with a crontab that has no runner lines, so
            // whatever is found after the kill was made in that round.
            unlink(kTaskFile);
            unlink(kWorkingCopy);
            WriteFile(kCrontab, kForeignKept);
        },
        [] {
            DRAV_SCHED_BACKEND b = schedtest::GeneralBackend();
            // Uninterrupted, the loop makes 12 tasks and deletes 3. The first deletion comes at i
            // = 3, where task 4 has just been made and task 3 goes; the next creation takes id 3
            // again.
            for (int i = 0; i < 12; ++i) {
                Task t = DailyTask(3, static_cast<unsigned long>(i));
                if (b.fnCreate(t.get()) != 0) return 1;
                // Gives a changed task a really different line: minute 1 becomes 58. 59 is odd, so
                // no minute maps to itself.
                t->runMin = 59 - t->runMin;
                if (i % 3 == 1 && b.fnSet(t.get()) != 0) return 2;
                if (i % 4 == 3 && b.fnDelete(t->id - 1) < 0) return 3;
            }
            return 0;
        },
        [] {},
        [&] {
            std::vector<long> lines = LineIds();
            for (const char *file : {kTaskFile, kWorkingCopy}) {
                if (!testsupport::Exists(file)) continue;
                // One direction only: a stored task without its line would silently never run,
                // whereas a line whose task is not stored may remain after a kill, and the next
                // start removes it.
                for (long id : StoredIds(file))
                    EXPECT_TRUE(std::binary_search(lines.begin(), lines.end(), id))
                        << "task " << id << " of " << file << " is stored without its line";
            }
            // What the tasks are: the working copy, or the stored file that a killed
            // first change left without one (the next reader copies it over).
            const char *tasks = testsupport::Exists(kWorkingCopy) ? kWorkingCopy : kTaskFile;
            std::vector<long> stored =
                testsupport::Exists(tasks) ? StoredIds(tasks) : std::vector<long>{};
            std::sort(stored.begin(), stored.end());
            // The comparison counts as 0 or 1. Both lists are sorted by now, so they differ only
            // when the sets of ids do.
            unaligned += lines != stored;
            // The start runs in a child of its own, as it would after a crash, and must bring the
            // lines to the stored tasks without touching which tasks those are.
            EXPECT_EQ(testsupport::InChild([] { return DRAVSchedBackendInit(); }), 0);
            EXPECT_EQ(LineIds(), stored) << "the start puts the crontab in line";
            // One creation and one deletion by a fresh process are the next change, which has to
            // sweep the leftovers. The pair leaves the set of tasks as it was.
            EXPECT_EQ(testsupport::InChild([] {
                          DRAV_SCHED_BACKEND b = schedtest::GeneralBackend();
                          Task t = DailyTask(1, 1);
                          return b.fnCreate(t.get()) == 0 && b.fnDelete(t->id) == 1 ? 0 : 1;
                      }),
                      0);
            // The whole list of matching names is compared, so any temporary file that begins with
            // the same name would show up beside the real one.
            EXPECT_EQ(testsupport::NamesWith("/tmp", "scheduled_tasks"),
                      std::vector<std::string>{"scheduled_tasks"});
            EXPECT_EQ(testsupport::NamesWith("/usr/drav/etc", "scheduled_tasks"),
                      std::vector<std::string>{"scheduled_tasks"});
            EXPECT_EQ(testsupport::NamesWith("/etc", "crontab"),
                      std::vector<std::string>{"crontab"});
        });
    // Without such a round the checks above would have passed on files that no kill ever caught
    // half way through a change.
    EXPECT_GT(unaligned, 0) << "some kill came between the crontab and the task files";
}

namespace {

// The numbers of one field of a crontab line; empty for "*".
std::vector<int> CronField(const std::string &field) {
    // An empty result stands for "no restriction", not "no value"; Matches and the day rule in
    // CronNext both depend on that. "8,12,16" gives the three numbers.
    std::vector<int> values;
    if (field == "*") return values;
    std::stringstream in(field);
    for (std::string item; std::getline(in, item, ',');) values.push_back(std::stoi(item));
    return values;
}

bool Matches(const std::vector<int> &values, int value) {
    return values.empty() || std::find(values.begin(), values.end(), value) != values.end();
}

// When cron runs a line next, by cron's own rules read off the line's fields and not
// the library's: the first minute after now on which minute, hour, day of month, month
// and weekday match (day of month or weekday when both are given), in onlyYear when it
// is not 0 (the runner's check of a once task); "N/A" when none within nine years.
std::string CronNext(const std::string &line, const char *szNow, int onlyYear) {
    // Stops after five fields, so the user and the command are never parsed as numbers.
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string field; f.size() < 5 && std::getline(in, field, '\t');) f.push_back(field);
    // Returned as text that equals no time, so the comparison in the test fails and shows the
    // line.
    if (f.size() < 5) return "bad line " + line;
    const std::vector<int> mins = CronField(f[0]), hours = CronField(f[1]), doms = CronField(f[2]),
                           mons = CronField(f[3]), dows = CronField(f[4]);
    int y = 0, m = 0, d = 0, hh = 0, mm = 0;
    sscanf(szNow, "%d-%d-%d %d:%d", &y, &m, &d, &hh, &mm);
    namespace chr = std::chrono;
    const chr::sys_days today{chr::year{y} / m / d};
    // A once task of a later year: its year is walked from its first day.
    const chr::sys_days from = onlyYear > y ? chr::sys_days{chr::year{onlyYear} / 1 / 1} : today;
    // Nine years are enough for 29 February even around 2100, which is no leap year: after 2096
    // the next one is in 2104, eight years on.
    for (chr::sys_days day = from; day < from + chr::days{9 * 366 + 1}; day += chr::days{1}) {
        const chr::year_month_day ymd{day};
        // Counts from 0 for Sunday, the same numbering as the crontab's weekday field.
        const int wd = static_cast<int>(chr::weekday{day}.c_encoding());
        const bool domOk = Matches(doms, static_cast<int>(static_cast<unsigned>(ymd.day())));
        const bool dowOk = Matches(dows, wd);
        // A field that is "*" matches every day, so when at least one of the two is open, "and"
        // leaves the decision to the other.
        const bool dayOk = !doms.empty() && !dows.empty() ? domOk || dowOk : domOk && dowOk;
        if (!dayOk || !Matches(mons, static_cast<int>(static_cast<unsigned>(ymd.month()))) ||
            (onlyYear != 0 && static_cast<int>(ymd.year()) != onlyYear))
            continue;
        for (int h = 0; h < 24; ++h) {
            for (int n = 0; n < 60; ++n) {
                if (!Matches(hours, h) || !Matches(mins, n)) continue;
                // Strictly after now: at 10:00 a line for 10:00 is past for today. Hours times 100
                // plus minutes keeps the order of times, since minutes stay below 60.
                if (day == today && h * 100 + n <= hh * 100 + mm) continue;
                char buf[32];
                snprintf(buf, sizeof(buf), "%04d-%02u-%02u %02d:%02d", static_cast<int>(ymd.year()),
                         static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), h,
                         n);
                return buf;
            }
        }
    }
    return "N/A";
}

}  // namespace

// Checks the library's next trigger time against a second calculation made from the crontab line
// alone, for each task at each of several moments. A disagreement means that users are shown a
// time at which cron does not run the task.
TEST_F(SchedBackend, NextTriggerTimeIsWhenTheCrontabLineFires) {
    struct Row {
        int type = 0;
        const char *start;  // "YYYY-MM-DD"
        unsigned long hour = 0, min = 0, repeat = 0, last = 0;
        const char *week = "1111111";
    };
    // The dates are chosen where calendars go wrong: days 29 to 31, leap days and the end of a
    // year. Once on 2013-02-29 is accepted, because some years have that day, but 2013 does not,
    // so it never runs.
    const Row rows[] = {
        {.type = 1, .start = "2012-01-01", .hour = 3, .min = 30},
        {.type = 1, .start = "2012-01-01", .hour = 8, .repeat = 4, .last = 18},
        {.type = 2, .start = "2012-01-01", .hour = 10, .week = "0100010"},
        {.type = 2, .start = "2012-01-01", .hour = 10},
        {.type = 2, .start = "2012-01-01", .hour = 10, .week = "0000000"},
        {.type = 3, .start = "2013-01-31", .hour = 10},
        {.type = 3, .start = "2013-01-30", .hour = 23, .min = 59},
        {.type = 3, .start = "2013-01-29"},
        {.type = 3, .start = "2013-01-01", .repeat = 6, .last = 23},
        {.type = 4, .start = "2012-02-29", .hour = 10},
        {.type = 4, .start = "2012-12-31", .hour = 23, .min = 45},
        {.type = 4, .start = "2014-06-30", .hour = 7},
        {.start = "2016-02-29", .hour = 9, .min = 30},
        {.start = "2013-02-29", .hour = 9, .min = 30},
        {.start = "2013-12-31", .hour = 23, .min = 45},
        {.start = "2096-03-01"},
    };
    std::map<long, int> onceYear;
    long id = 0;
    for (const Row &r : rows) {
        Task t = DailyTask(r.hour, r.min);
        t->type = r.type;
        sscanf(r.start, "%lu-%lu-%lu", &t->startYear, &t->startMonth, &t->startDay);
        t->repeatHour = r.repeat;
        t->lastWorkHour = r.last;
        strcpy(t->szWeek, r.week);
        Create(t.get(), ++id);
        // A crontab line has no year, so the year of a once task is kept here for CronNext; 0
        // means any year.
        onceYear[id] = r.type == 0 ? static_cast<int>(t->startYear) : 0;
    }
    std::map<long, std::string> lines;
    for (const std::string &line : testsupport::ReadLines(kCrontab)) {
        // The mark is nine characters long, and the id follows it directly.
        size_t at = line.find("--run id=");
        if (at != std::string::npos) lines[std::stol(line.substr(at + 9))] = line;
    }
    EXPECT_EQ(lines.count(5), 0u) << "a weekly task without a day has no line";
    // Some of these fall exactly on a run. At 2013-05-13 10:00, a Monday, the Monday and Friday
    // task at 10:00 is next due on Friday 17 May. At 2096-03-01 00:00 the once task of that very
    // minute has no next time left.
    const char *const nows[] = {"2013-01-31 12:00", "2013-02-28 23:59", "2013-04-30 10:00",
                                "2013-05-13 10:00", "2013-12-31 23:30", "2012-02-29 09:00",
                                "2096-03-01 00:00", "2099-12-31 23:59"};
    for (const char *now : nows) {
        schedtest::SetNow("UTC", now);
        for (long i = 1; i <= id; ++i) {
            const auto line = lines.find(i);
            const bool hasLine = line != lines.end();
            SCOPED_TRACE(std::string(now) + " task " + std::to_string(i) + " " +
                         (hasLine ? line->second : "without a line"));
            Task t = schedtest::NewTask();
            ASSERT_EQ(be_.fnGetById(i, t.get()), 1);
            // A task without a line is never run by cron, so its time must read "N/A" as well.
            const std::string want = hasLine ? CronNext(line->second, now, onceYear[i]) : "N/A";
            EXPECT_EQ(t->szNextTriggerTime, want);
        }
    }
}

namespace {

// Numbers of task 2 (daily at 18:20 on 2013-05-10 unless a row says otherwise) as
// its section holds them, beside a good task 1.
struct StoredNumbers {
    const char *what;
    // Keys of the section and the text to put there, applied over an otherwise good task. They are
    // text so that a row can hold "-1" or "-4", which the unsigned fields could not show as such.
    std::vector<std::pair<const char *, const char *>> values;
    bool loads = false;
    int type = DRAV_SCHED_TYPE_DAILY;
};

// GoogleTest finds this function by the type's namespace and uses it to print a failing row by its
// name instead of its raw bytes.
void PrintTo(const StoredNumbers &r, std::ostream *os) {
    *os << r.what;
}

// Adds the parameter to the existing fixture, so these rows get the same crontab, clock and
// back-end as the plain tests.
class SchedStoredNumbers : public SchedBackend,
                           public ::testing::WithParamInterface<StoredNumbers> {};

// The crontab line of a task, or "".
std::string CrontabLineOf(long id) {
    // Compared with the end of the line, so that id 1 does not match the line of task 12.
    const std::string tail = "--run id=" + std::to_string(id);
    for (const std::string &line : testsupport::ReadLines(kCrontab))
        if (line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return line;
    return "";
}

}  // namespace

// A stored number outside its field's range is refused where the task file is
// read: the task does not load, so it reaches neither the crontab nor a list. At
// the ends of the ranges the task loads and its next trigger time is when cron
// runs its line.
TEST_P(SchedStoredNumbers, LoadOnlyInTheirFieldsRange) {
    const StoredNumbers &r = GetParam();
    Task good = DailyTask(1, 0);
    good->id = 1;
    Task t = DailyTask(18, 20);
    t->id = 2;
    t->type = r.type;
    t->startYear = 2013;
    t->startMonth = 5;
    t->startDay = 10;
    WriteTaskFile(kWorkingCopy, {good.get()});
    // The section is made from a good task and then altered key by key, so each field that a row
    // does not name is as the library itself would store it.
    qlibc::SzHashPtr h(QLIBCSzHashAlloc(512));
    ASSERT_EQ(DRAVSchedTaskToHash(qlibc::InOut(h), t.get()), 0);
    for (const auto &[key, value] : r.values)
        ASSERT_GE(QLIBCSzHashSetValue(qlibc::InOut(h), key, value), 0);
    // The section's name is the task's id in decimal, and the result 1 confirms that it was added.
    ASSERT_EQ(QLIBCFileAddSection(kWorkingCopy, "2", h.get(), nullptr), 1);

    testsupport::LogCapture log;
    // A section that does not load is no failure of the sync, and task 1 must keep its line in
    // either case.
    ASSERT_EQ(be_.fnSync(), 0);
    const std::string line = CrontabLineOf(2);
    DRAV_SCHED_TASK *list = nullptr;
    const int listed = be_.fnList(&list, nullptr);
    DRAVSchedTaskListFree(&list);
    Task back = schedtest::NewTask();
    // Cleared so that the error checked below is the one from fnGetById and not one left by the
    // sync or the list.
    QLIBCErrSet(0);
    const int got = be_.fnGetById(2, back.get());
    EXPECT_NE(CrontabLineOf(1), "");
    if (!r.loads) {
        // -1 and not 0: the section exists but cannot be read, which differs from an id that is
        // absent.
        EXPECT_EQ(got, -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BADTEXT);
        EXPECT_EQ(listed, 1);
        EXPECT_EQ(line, "");
        log.ExpectHasAll({".* parm_table\\[[0-9]+\\]\\.fnFromHashStr failed\\.",
                          ".* Init task from hash failed\\. \\[0x4000 .*"});
        return;
    }
    EXPECT_EQ(got, 1);
    EXPECT_EQ(listed, 2);
    ASSERT_NE(line, "");
    // The second moment makes the monthly row on day 31 pass over the rest of February: its next
    // run is 2013-03-31 18:20.
    for (const char *now : {"2013-05-10 12:00", "2013-02-28 23:59", "2013-12-31 23:30"}) {
        SCOPED_TRACE(std::string(now) + " " + line);
        schedtest::SetNow("UTC", now);
        ASSERT_EQ(be_.fnGetById(2, back.get()), 1);
        // The year is 0 because none of the rows that load is a once task.
        EXPECT_EQ(back->szNextTriggerTime, CronNext(line, now, 0));
    }
}

// Rows that name a start day, month or year out of range also pick a type that uses that field.
// The rows that load sit on the outermost values still allowed, and a daily task may have a date
// of 0/0 because it does not use one.
INSTANTIATE_TEST_SUITE_P(
    Rows, SchedStoredNumbers,
    ::testing::Values(
        StoredNumbers{.what = "repeat hour -4", .values = {{"repeat hour", "-4"}}},
        StoredNumbers{.what = "repeat hour 24", .values = {{"repeat hour", "24"}}},
        StoredNumbers{.what = "run hour 24", .values = {{"run hour", "24"}}},
        StoredNumbers{.what = "run hour -1", .values = {{"run hour", "-1"}}},
        StoredNumbers{.what = "run min 60", .values = {{"run min", "60"}}},
        StoredNumbers{.what = "last work hour 24",
                      .values = {{"repeat hour", "2"}, {"last work hour", "24"}}},
        StoredNumbers{.what = "start day 32",
                      .values = {{"start day", "32"}},
                      .type = DRAV_SCHED_TYPE_MONTHLY},
        StoredNumbers{.what = "start month 13",
                      .values = {{"start month", "13"}},
                      .type = DRAV_SCHED_TYPE_YEARLY},
        StoredNumbers{.what = "start year -1",
                      .values = {{"start year", "-1"}},
                      .type = DRAV_SCHED_TYPE_ONCE},
        StoredNumbers{
            .what = "hours at their ends",
            .values = {{"run hour", "0"}, {"repeat hour", "23"}, {"last work hour", "23"}},
            .loads = true},
        StoredNumbers{
            .what = "23:59", .values = {{"run hour", "23"}, {"run min", "59"}}, .loads = true},
        StoredNumbers{.what = "monthly on day 31",
                      .values = {{"start day", "31"}},
                      .loads = true,
                      .type = DRAV_SCHED_TYPE_MONTHLY},
        StoredNumbers{.what = "yearly on 12/31",
                      .values = {{"start month", "12"}, {"start day", "31"}},
                      .loads = true,
                      .type = DRAV_SCHED_TYPE_YEARLY},
        StoredNumbers{.what = "daily without a start date",
                      .values = {{"start month", "0"}, {"start day", "0"}},
                      .loads = true}));

// A sort by start date would put task 1, from January, ahead of task 3, from May. By the time they
// run, the order is the other way round.
TEST_F(SchedBackend, ListSortsByTheTimeTasksRun) {
    schedtest::SetNow("UTC", "2013-04-15 12:00");
    struct {
        long id;
        int type;
        unsigned long day = 0, month = 0;
        const char *week;
    } rows[] = {
        {.id = 1, .type = 3, .day = 31, .month = 1, .week = "1111111"},  // 2013-05-31
        {.id = 2, .type = 2, .week = "0000000"},                         // never
        {.id = 3, .type = 4, .day = 10, .month = 5, .week = "1111111"},  // 2013-05-10
        {.id = 4, .type = 3, .day = 20, .month = 1, .week = "1111111"},  // 2013-04-20
    };
    std::vector<Task> tasks;
    std::vector<const DRAV_SCHED_TASK *> ptrs;
    for (const auto &r : rows) {
        tasks.push_back(DailyTask(10, 0));
        DRAV_SCHED_TASK *t = tasks.back().get();
        t->id = r.id;
        t->type = r.type;
        t->startYear = 2013;
        t->startDay = r.day;
        t->startMonth = r.month;
        strcpy(t->szWeek, r.week);
        ptrs.push_back(t);
    }
    // The order in the file is 1, 2, 3, 4, and the list starts out reversed, so neither order
    // could pass for the sorted one.
    WriteTaskFile(kWorkingCopy, ptrs);
    DRAV_SCHED_TASK *list = nullptr;
    ASSERT_EQ(be_.fnList(&list, nullptr), 4);
    ASSERT_EQ(DRAVSchedTaskListSort(&list, "next trigger time", 1), 0);
    std::string order;
    for (const DRAV_SCHED_TASK *t = list; t != nullptr; t = t->next)
        order += std::to_string(t->id) + " " + t->szNextTriggerTime + "; ";
    // It is 15 April, and April has no day 31, so task 1 waits until 31 May. The task that never
    // runs comes last.
    EXPECT_EQ(order, "4 2013-04-20 10:00; 3 2013-05-10 10:00; 1 2013-05-31 10:00; 2 N/A; ");
    DRAVSchedTaskListFree(&list);
}
