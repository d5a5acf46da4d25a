// The automatic power back-end: power schedule entries as tasks, their ids, and
// the schedule file, the device and the crontab after each change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drav/scheduler_owners.h"
#include "drav_power.h"
#include "drav_scheduler.h"
#include "drav/inside.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/sched_fixture.h"
#include "support/update_fixture.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const char kConf[] = "/etc/power_sched.conf";
const char kCheck[] = "/usr/drav/bin/drav_poweroff_feasible_check";

// Each test starts from a machine fixture whose files are laid down before the back-end is
// initialised. The clock stands at 2026-12-14 12:00 UTC, and the crontab already holds one foreign
// line that the back-end's changes must leave as it is.
class AutoPower : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile("/.machine-fixture/dev/dravbios", "");
        WriteFile("/.machine-fixture/eup", "2\n");
        testsupport::MakeDirs("/etc.defaults");
        WriteFile("/etc.defaults/dravinfo.conf", "maxlanport=\"1\"\n");
        WriteFile("/etc/crontab", "0\t3\t*\t*\t*\troot\t/usr/bin/foreign\n");
        drav::power::ResetModelCache();
        schedtest::SetNow("UTC", "2026-12-14 12:00");
        ASSERT_EQ(dravautopower_init("dravautopower", &be_), 0);
    }
    // Starts from the back-end's own defaults, so a test names just the fields it cares about. The
    // values go in unchecked, which lets RefusedTasks build hour 24 or minute 60.
    schedtest::Task PowerTask(const char *szArgs, const char *szWeek, unsigned long hour,
                              unsigned long min, bool enabled) {
        schedtest::Task t = schedtest::NewTask();
        EXPECT_EQ(be_.fnGetDefault(t.get()), 0);
        snprintf(t->szAppArgs, sizeof(t->szAppArgs), "%s", szArgs);
        snprintf(t->szWeek, sizeof(t->szWeek), "%s", szWeek);
        t->runHour = hour;
        t->runMin = min;
        t->state = enabled ? DRAV_SCHED_STATE_ENABLED : DRAV_SCHED_STATE_DISABLED;
        return t;
    }
    // The prefix "ioctl 0xC1344B13 " is 17 characters long, and the 22 characters after it are the
    // first 11 bytes of the argument in hex. The records come in call order, so back() is the
    // latest state the device was given.
    std::vector<std::string> PowerOnRecords() const {
        std::vector<std::string> out;
        for (const std::string &line : machine_.Calls())
            if (line.rfind("ioctl 0xC1344B13 ", 0) == 0) out.push_back(line.substr(17, 22));
        return out;
    }
    testsupport::MachineFixture machine_;
    DRAV_SCHED_BACKEND be_{};
};

TEST_F(AutoPower, Ids) {
    // Owned ids run from 60000000 up to, but not including, 100000000; both edges are tried from
    // each side.
    const struct {
        long id;
        int owned;
    } cases[] = {{71270730, 1}, {80012305, 1}, {59999999, 0}, {60000000, 1}, {100000000, 0}};
    for (const auto &c : cases) EXPECT_EQ(be_.fnIsOwned(c.id), c.owned) << c.id;

    auto on = PowerTask("poweron", "1111111", 7, 30, true);
    ASSERT_EQ(be_.fnCreate(on.get()), 0);
    // The id spells the entry out in decimal: 7 for an enabled power-on, 127 for the mask of all
    // seven days, 07 for the hour, 30 for the minute.
    EXPECT_EQ(on->id, 71270730);
    auto off = PowerTask("poweroff", "1000000", 23, 5, false);
    ASSERT_EQ(be_.fnCreate(off.get()), 0);
    // Here 8 stands for a disabled power-off, and 001 is the mask of Sunday alone, since the first
    // character of szWeek is bit 0.
    EXPECT_EQ(off->id, 80012305);
    // A stored entry is the enabled bit at 24, the day mask from bit 16, the hour from bit 8 and
    // the minute below. 1<<24 | 127<<16 | 7<<8 | 30 is 25102110; the disabled power-off lacks bit
    // 24.
    EXPECT_EQ(ReadFile(kConf), "[Power On schedule]\n25102110\n[Power Off schedule]\n" +
                                   std::to_string(1 << 16 | 23 << 8 | 5) + "\n");
}

TEST_F(AutoPower, CreateSetDelete) {
    auto on = PowerTask("poweron", "1111111", 7, 30, true);
    ASSERT_EQ(be_.fnCreate(on.get()), 0);
    auto off = PowerTask("poweroff", "0100010", 23, 5, true);
    ASSERT_EQ(be_.fnCreate(off.get()), 0);
    // "0100010" sets bits 1 and 5, a mask of 34, and an enabled power-off starts with 9. The same
    // two days appear as 1,5 in the crontab line.
    EXPECT_EQ(off->id, 90342305);
    EXPECT_EQ(ReadFile(kConf), "[Power On schedule]\n25102110\n[Power Off schedule]\n19011333\n");
    EXPECT_EQ(ReadFile("/etc/crontab"), std::string("0\t3\t*\t*\t*\troot\t/usr/bin/foreign\n") +
                                            "5\t23\t*\t*\t1,5\troot\t" + kCheck + "\n");
    auto recs = PowerOnRecords();
    ASSERT_FALSE(recs.empty());
    // The last three bytes are minute 0x1e (30), hour 7 and day mask 0x7f.
    EXPECT_EQ(recs.back(), "01000000010000001e077f");

    // An id built anew for hour 22 would be 90342205. The task keeps its old one, while the file
    // and the crontab move to the new hour.
    off->runHour = 22;
    ASSERT_EQ(be_.fnSet(off.get()), 0);
    EXPECT_EQ(off->id, 90342305) << "the old id stays";
    EXPECT_EQ(ReadFile(kConf), "[Power On schedule]\n25102110\n[Power Off schedule]\n19011077\n");
    EXPECT_NE(ReadFile("/etc/crontab").find("5\t22\t*\t*\t1,5\troot\t"), std::string::npos);

    // With the one power-on entry gone, the device must get a zeroed record, or it would keep the
    // old alarm.
    EXPECT_EQ(be_.fnDelete(71270730), 1);
    EXPECT_EQ(ReadFile(kConf), "[Power On schedule]\n[Power Off schedule]\n19011077\n");
    EXPECT_EQ(PowerOnRecords().back(), "0000000000000000000000");

    const std::string before = ReadFile(kConf);
    EXPECT_EQ(be_.fnDelete(71270730), 0) << "an absent id";
    EXPECT_EQ(ReadFile(kConf), before);
}

TEST_F(AutoPower, RefusedTasks) {
    testsupport::LogCapture log;
    auto bad = PowerTask("x", "1111111", 7, 30, true);
    EXPECT_EQ(be_.fnCreate(bad.get()), -1);
    EXPECT_TRUE(log.Has(".*Invalid app args for power \\[x\\]"));
    auto late = PowerTask("poweron", "1111111", 24, 0, true);
    EXPECT_EQ(be_.fnCreate(late.get()), -1) << "hour 24";
    auto minute = PowerTask("poweron", "1111111", 1, 60, true);
    EXPECT_EQ(be_.fnCreate(minute.get()), -1) << "minute 60";
    EXPECT_FALSE(testsupport::Exists(kConf));

    std::string full = "[Power On schedule]\n";
    // One hundred entries fill the section. The refusal must also leave the file byte for byte as
    // it was.
    for (int i = 0; i < 100; ++i) full += std::to_string(i) + "\n";
    full += "[Power Off schedule]\n";
    WriteFile(kConf, full);
    auto more = PowerTask("poweron", "1111111", 7, 30, true);
    EXPECT_EQ(be_.fnCreate(more.get()), -1) << "a 101st entry";
    EXPECT_EQ(ReadFile(kConf), full);
}

TEST_F(AutoPower, Run) {
    int status = 0;
    // The old text shows that a run without a comment empties the buffer instead of leaving it
    // alone.
    char comment[64] = "old";
    auto on = PowerTask("poweron", "1111111", 7, 30, true);
    EXPECT_EQ(be_.fnRun(on.get(), &status, comment, sizeof(comment)), 0);
    EXPECT_EQ(status, 3);
    EXPECT_STREQ(comment, "");
    testsupport::MakeDirs("/usr/drav/bin");
    WriteFile(kCheck, "#!/bin/sh\necho ran > /tmp/check-ran\nexit 2\n", 0755);
    auto off = PowerTask("poweroff", "1111111", 7, 30, true);
    EXPECT_EQ(be_.fnRun(off.get(), &status, comment, sizeof(comment)), 0);
    EXPECT_EQ(status, 7);
    EXPECT_STREQ(comment, "2");
    EXPECT_EQ(ReadFile("/tmp/check-ran"), "ran\n");
}

TEST_F(AutoPower, BadEntryBetweenTwoGood) {
    // Hour 30 fits the file's five bits but no crontab line.
    WriteFile(kConf, "[Power On schedule]\n[Power Off schedule]\n" +
                         std::to_string(1 << 24 | 127 << 16 | 1 << 8) + "\n" +
                         std::to_string(1 << 24 | 127 << 16 | 30 << 8) + "\n" +
                         std::to_string(1 << 24 | 127 << 16 | 3 << 8) + "\n");
    // The sync reports the bad entry with -1 but goes on past it, so the entries at hours 1 and 3
    // both get their lines.
    EXPECT_EQ(be_.fnSync(), -1);
    const std::string crontab = ReadFile("/etc/crontab");
    EXPECT_NE(crontab.find(std::string("0\t1\t*\t*\t*\troot\t") + kCheck), std::string::npos);
    EXPECT_NE(crontab.find(std::string("0\t3\t*\t*\t*\troot\t") + kCheck), std::string::npos);
}

TEST_F(AutoPower, ListAndGetById) {
    // The second power-on entry has mask 63, six days, so its id is 70630700. Seven days make a
    // daily task, six a weekly one.
    WriteFile(kConf, "[Power On schedule]\n25102110\n" +
                         std::to_string(1 << 24 | 63 << 16 | 7 << 8) +
                         "\n[Power Off schedule]\n19011333\n");
    DRAV_SCHED_TASK *list = nullptr;
    ASSERT_EQ(be_.fnList(&list, nullptr), 3);
    drav::SchedTaskListPtr owner(list);
    std::vector<std::string> names;
    for (DRAV_SCHED_TASK *t = list; t != nullptr; t = t->next) {
        names.push_back(t->szName);
        if (t->id == 71270730) {
            EXPECT_EQ(t->type, DRAV_SCHED_TYPE_DAILY);
        }
        if (t->id == 70630700) {
            EXPECT_EQ(t->type, DRAV_SCHED_TYPE_WEEKLY) << "six days";
        }
    }
    // Entries are numbered from 0 within their section, and the list runs in the reverse of the
    // file's order.
    EXPECT_EQ(names,
              (std::vector<std::string>{"PowerOff task 0", "PowerOn task 1", "PowerOn task 0"}));
    auto t = schedtest::NewTask();
    EXPECT_EQ(be_.fnGetById(71270730, t.get()), 1);
    EXPECT_STREQ(t->szName, "Poweron 0");
    EXPECT_STREQ(t->szAppArgs, "poweron");
    EXPECT_EQ(be_.fnGetById(71270731, t.get()), 0);
}

}  // namespace
