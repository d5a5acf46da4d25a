// Schedules of periodic jobs as lines of "/etc/crontab".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "drav_service.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/sched_fixture.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Writes job schedules into the crontab, reads them back, and compares the whole file text or the
// returned fields. Sched builds the input, DRAVScheduleSet or its NoHup twin turns it into a line,
// and DRAVScheduleGet parses the line found for a command. The crontab is the state the tests
// share, so each test writes it afresh before its first call. Signals to cron are checked apart
// from the file text.
const char kCrontab[] = "/etc/crontab";
const char kHead[] = "# jobs\nSHELL=/bin/sh\n";

// Bit 0 of weekdays is Sunday, bit 6 Saturday. cmd has to fit szCommand, since strcpy checks
// nothing.
DRAVSCHEDULE Sched(int weekdays, int first, int interval, int last, int minute, const char *cmd) {
    DRAVSCHEDULE s{};
    s.weekdays = weekdays;
    s.firstHour = first;
    s.hourInterval = interval;
    s.lastHour = last;
    s.minute = minute;
    strcpy(s.szCommand, cmd);
    return s;
}

}  // namespace

// A range with a step is written only if the last hour differs from the first: 5 to 5 step 2
// becomes plain 5 and reads back with interval 0. Mask 0x22 has bits 1 and 5 set, hence days 1,5,
// and 8-20/4 runs at 8, 12, 16 and 20, four times a day. 127 is written as a star, while 0xFF
// lists the seven days and reads back as 127.
TEST(CrontabSchedule, LineAndBack) {
    struct {
        DRAVSCHEDULE s;
        const char *line;
        int weekdays, first = 0, interval = 0, last = 0, runs;
    } cases[] = {
        {.s = Sched(127, 3, 0, 3, 15, "/bin/job1"),
         .line = "15\t3\t*\t*\t*\troot\t/bin/job1",
         .weekdays = 127,
         .first = 3,
         .last = 3,
         .runs = 1},
        {.s = Sched(0x22, 8, 4, 20, 0, "/bin/job2"),
         .line = "0\t8-20/4\t*\t*\t1,5\troot\t/bin/job2",
         .weekdays = 0x22,
         .first = 8,
         .interval = 4,
         .last = 20,
         .runs = 4},
        {.s = Sched(0x41, 5, 2, 5, 59, "/bin/job3"),
         .line = "59\t5\t*\t*\t0,6\troot\t/bin/job3",
         .weekdays = 0x41,
         .first = 5,
         .last = 5,
         .runs = 1},
        {.s = Sched(0xFF, 0, 0, 0, 0, "/bin/job4"),
         .line = "0\t0\t*\t*\t0,1,2,3,4,5,6\troot\t/bin/job4",
         .weekdays = 127,
         .runs = 1},
        {.s = Sched(0x01, 1, 23, 23, 30, "/bin/job5 -x"),
         .line = "30\t1-23/23\t*\t*\t0\troot\t/bin/job5 -x",
         .weekdays = 1,
         .first = 1,
         .interval = 23,
         .last = 23,
         .runs = 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Start from the head alone, or lines of earlier cases would break the whole-file
        // comparison.
        WriteFile(kCrontab, kHead);
        ASSERT_EQ(DRAVScheduleSetNoHup(&c.s, 0), 0);
        EXPECT_EQ(ReadFile(kCrontab), std::string(kHead) + c.line + "\n");
        DRAVSCHEDULE back{};
        ASSERT_EQ(DRAVScheduleGet(c.s.szCommand, &back), 1);
        EXPECT_EQ(back.weekdays, c.weekdays);
        EXPECT_EQ(back.firstHour, c.first);
        EXPECT_EQ(back.hourInterval, c.interval);
        EXPECT_EQ(back.lastHour, c.last);
        EXPECT_EQ(back.minute, c.s.minute);
        EXPECT_EQ(back.runsPerDay, c.runs);
        // Without a blank, find gives npos and substr keeps the whole command; only "/bin/job5 -x"
        // is shortened.
        std::string cmd = c.s.szCommand;
        EXPECT_EQ(back.szCommand, cmd.substr(0, cmd.find(' '))) << "cut at its first blank";
    }
}

TEST(CrontabSchedule, RefusedSchedulesWriteNothing) {
    // One broken rule each, in order: no day, a bit outside the seven days, last hour before the
    // first, minute 60, hour 24, a step of 24, a negative hour.
    DRAVSCHEDULE refused[] = {Sched(0, 3, 0, 3, 0, "c"),   Sched(0x80, 3, 0, 3, 0, "c"),
                              Sched(1, 10, 1, 9, 0, "c"),  Sched(1, 3, 0, 3, 60, "c"),
                              Sched(1, 24, 0, 24, 0, "c"), Sched(1, 3, 24, 5, 0, "c"),
                              Sched(1, -1, 0, 3, 0, "c")};
    WriteFile(kCrontab, kHead);
    for (auto &s : refused) {
        testsupport::LogCapture log;
        // Cleared so that QLIBC_E_PARAM below has to come from this call.
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVScheduleSet(&s, 0), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        EXPECT_TRUE(log.Has("DRAVScheduleSet\\([0-9]+\\): time or command error .*"));
        EXPECT_EQ(DRAVScheduleSetNoHup(&s, 1), -1);
        EXPECT_TRUE(log.Has("DRAVScheduleSetNoHup\\([0-9]+\\): time or command error .*"));
    }
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVScheduleSet(nullptr, 0), -1);
    EXPECT_TRUE(log.Has("DRAVScheduleSet\\([0-9]+\\): PDRAVSCHEDULE is NULL"));
    // A newline would make two lines of one; a line that does not fit is no line.
    DRAVSCHEDULE twoLines = Sched(1, 3, 0, 3, 0, "a\nb");
    EXPECT_EQ(DRAVScheduleSet(&twoLines, 0), -1);
    EXPECT_EQ(DRAVScheduleSet(&twoLines, 1), -1);
    DRAVSCHEDULE tooLong = Sched(1, 3, 0, 3, 0, "");
    // Fills the field up to its last byte, which stays null from Sched, so this is the longest
    // command the field can hold.
    memset(tooLong.szCommand, 'x', sizeof(tooLong.szCommand) - 1);
    EXPECT_EQ(DRAVScheduleSet(&tooLong, 0), -1);
    // One check covers the calls above, as nothing has rewritten the head since.
    EXPECT_EQ(ReadFile(kCrontab), kHead);
}

// One running scenario: each step works on the file and the signal count left by the one before,
// so moving a step changes later expectations. The second argument of DRAVScheduleSet replaces the
// command's line when 0 and appends another when 1. The signal count goes 1, 2, stays 2 through
// the NoHup calls, then 3 and 4.
TEST(CrontabSchedule, ReplaceAppendRemoveAndSignals) {
    WriteFile(kCrontab, std::string(kHead) +
                            "1\t1\t*\t*\t*\troot\t/bin/job\n0\t0\t*\t*\t*\troot\t/bin/last\n");
    // A mode other than 0644, so that the check below shows the set itself changes it.
    ASSERT_EQ(chmod(kCrontab, 0600), 0);
    schedtest::StandInCron cron;
    DRAVSCHEDULE s = Sched(127, 2, 0, 2, 5, "/bin/job");
    ASSERT_EQ(DRAVScheduleSet(&s, 0), 0);
    EXPECT_EQ(
        ReadFile(kCrontab),
        std::string(kHead) + "5\t2\t*\t*\t*\troot\t/bin/job\n0\t0\t*\t*\t*\troot\t/bin/last\n")
        << "replaced in place";
    EXPECT_EQ(cron.Hups(), 1u);
    struct stat st;
    ASSERT_EQ(stat(kCrontab, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    s.minute = 6;
    ASSERT_EQ(DRAVScheduleSet(&s, 1), 0);
    EXPECT_EQ(ReadFile(kCrontab),
              std::string(kHead) +
                  "5\t2\t*\t*\t*\troot\t/bin/job\n0\t0\t*\t*\t*\troot\t/bin/last\n"
                  "6\t2\t*\t*\t*\troot\t/bin/job\n")
        << "appended";
    EXPECT_EQ(cron.Hups(), 2u);
    ASSERT_EQ(DRAVScheduleSetNoHup(&s, 0), 0);
    EXPECT_EQ(cron.Hups(), 2u) << "no signal";

    // Two lines carry /bin/job here; the first goes and the appended one stays.
    ASSERT_EQ(DRAVScheduleRemoveNoHup("/bin/job"), 0);
    EXPECT_EQ(
        ReadFile(kCrontab),
        std::string(kHead) + "0\t0\t*\t*\t*\troot\t/bin/last\n6\t2\t*\t*\t*\troot\t/bin/job\n");
    EXPECT_EQ(cron.Hups(), 2u);
    ASSERT_EQ(DRAVScheduleRemove("/bin/absent"), 0);
    EXPECT_EQ(cron.Hups(), 3u) << "an absent command still signals";
    EXPECT_EQ(DRAVScheduleRemove(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);

    DRAVSCHEDULE back{};
    QLIBCErrSet(0);
    // Not found is 0 with an error code, distinct from the -1 for a bad argument.
    EXPECT_EQ(DRAVScheduleGet("/bin/absent", &back), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_NOTFOUND);
    EXPECT_EQ(DRAVScheduleGet(nullptr, &back), -1);
    EXPECT_EQ(DRAVScheduleGet("/bin/job", nullptr), -1);

    // The line update: a key's line replaced, appended, removed.
    ASSERT_EQ(DRAVCrontabLineUpdate("/bin/last", "1\t1\t*\t*\t*\troot\t/bin/last --new", 1), 0);
    // The last argument asks for a signal here, not for appending: a key without a line is
    // appended with 0 as well.
    ASSERT_EQ(DRAVCrontabLineUpdate("/bin/more", "2\t2\t*\t*\t*\troot\t/bin/more", 0), 0);
    ASSERT_EQ(DRAVCrontabLineUpdate("/bin/job", nullptr, 0), 0);
    EXPECT_EQ(ReadFile(kCrontab), std::string(kHead) +
                                      "1\t1\t*\t*\t*\troot\t/bin/last --new\n"
                                      "2\t2\t*\t*\t*\troot\t/bin/more\n");
    EXPECT_EQ(cron.Hups(), 4u);
    EXPECT_EQ(DRAVCrontabLineUpdate(nullptr, "x", 0), -1);
}

// Sunday may be 0 or 7, so 0,7 gives mask 1. An unknown day is logged but not fatal: 9 still
// returns 1, with no day set. Hour errors return -1: a range needs a step, and 30 is past the last
// hour.
TEST(CrontabSchedule, ReadingLines) {
    struct {
        const char *line;
        int rc;
        int weekdays;
        const char *logged;
    } cases[] = {
        {"0\t3\t*\t*\t0,7\troot\t/bin/c", 1, 1, ""},
        {"0\t3\t*\t*\t1,1\troot\t/bin/c", 1, 2, ""},  // a day named twice counts once
        {"0\t3\t*\t*\t9\troot\t/bin/c", 1, 0,
         "DRAVScheduleGet\\([0-9]+\\): wday field exceeded\\. : 9"},
        {"0\t1-5\t*\t*\t*\troot\t/bin/c", -1, 0,
         "DRAVScheduleGet\\([0-9]+\\): hour field format error\\. : 1-5"},
        {"0\t3-30/2\t*\t*\t*\troot\t/bin/c", -1, 0,
         "DRAVScheduleGet\\([0-9]+\\): hour field exceeded\\. : "},
        {"0 /bin/c", -1, 0,
         "DRAVScheduleGet\\([0-9]+\\): wday or hours field from /etc/crontab is empty "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(kCrontab, std::string(kHead) + c.line + "\n");
        DRAVSCHEDULE s{};
        testsupport::LogCapture log;
        EXPECT_EQ(DRAVScheduleGet("/bin/c", &s), c.rc);
        if (c.rc == 1) {
            EXPECT_EQ(s.weekdays, c.weekdays);
        }
        // Cases without a message are not checked for silence.
        if (c.logged[0] != '\0') {
            EXPECT_TRUE(log.Has(c.logged)) << testing::PrintToString(log.Texts());
        }
    }
    // A long matching line fails the 128-byte lookup of the line update.
    WriteFile(kCrontab,
              std::string(kHead) + "0\t0\t*\t*\t*\troot\t/bin/c " + std::string(150, 'a') + "\n");
    testsupport::LogCapture log;
    // A failed lookup must not pass for an absent key, which would append a second line and return
    // 0.
    EXPECT_EQ(DRAVCrontabLineUpdate("/bin/c", "1\t1\t*\t*\t*\troot\t/bin/c", 0), -1);
    EXPECT_TRUE(
        log.Has("DRAVCrontabLineUpdate \\([0-9]+\\) Failed to get line in crontab \\(0x100\\)"));
}

// An unusable pid file costs only a log entry: the set and the removal still take effect and
// return 0.
TEST(CrontabSchedule, BadPidFileIsLoggedAndTheSetStands) {
    WriteFile(kCrontab, kHead);
    testsupport::MakeDirs("/var/run");
    // To kill(), 0 means the caller's own process group and -1 every process it may signal, while
    // pid 1 is init; none of them may be taken for cron.
    for (const char *content : {"-1", "1", "0", "abc"}) {
        SCOPED_TRACE(content);
        WriteFile("/var/run/crond.pid", content);
        DRAVSCHEDULE s = Sched(127, 1, 0, 1, 1, "/bin/job");
        testsupport::LogCapture log;
        EXPECT_EQ(DRAVScheduleSet(&s, 0), 0);
        EXPECT_TRUE(log.Has("DRAVScheduleSet \\([0-9]+\\) Failed to hup crond"));
        EXPECT_EQ(DRAVScheduleRemove("/bin/job"), 0);
        EXPECT_TRUE(log.Has("DRAVCrontabLineUpdate \\([0-9]+\\) Failed to hup crond"));
    }
    // Each round adds the job line and removes it again, so four rounds leave the head alone.
    EXPECT_EQ(ReadFile(kCrontab), kHead);
}
