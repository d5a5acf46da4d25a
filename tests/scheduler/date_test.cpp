// Dates, the next trigger time of a task and the sort of task lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drav_scheduler.h"
#include "support/log_capture.h"
#include "support/sched_fixture.h"

using schedtest::NewTask;
using schedtest::SetNow;
using schedtest::Task;

namespace {

// Checks the next run time of tasks, date arithmetic and parsing, list sorting, and the conversion
// between names and flag texts. For a trigger case, SetNow fixes zone and clock, TaskOf turns the
// case into a task, and DRAVSchedTaskTriggerDateGet writes its answer into the task's
// szNextTriggerTime, which is compared as text. The clock has to be set before that call, because
// the answer depends on it. Sort tests build a linked list with ListOf, sort it and compare it
// through Order.
struct TriggerCase {
    const char *zone = "UTC";
    const char *now;
    int type;
    const char *start;  // "YYYY-MM-DD"
    unsigned long hour, min = 0, repeat = 0, last = 0;
    const char *week = "1111111";
    const char *want;
};

// sscanf checks no ranges, so month 13, day 0 or 30 February reach the trigger code as they stand.
// szWeek starts with Sunday: 0100100 means Monday and Thursday. The text has to fit the field, as
// strcpy does not check.
Task TaskOf(const TriggerCase &c) {
    Task t = NewTask();
    t->id = 9;
    t->type = c.type;
    sscanf(c.start, "%lu-%lu-%lu", &t->startYear, &t->startMonth, &t->startDay);
    t->runHour = c.hour;
    t->runMin = c.min;
    t->repeatHour = c.repeat;
    t->lastWorkHour = c.last;
    strcpy(t->szWeek, c.week);
    return t;
}

// The table also tries type 7, which is none of these and gets N/A.
constexpr int kOnce = 0, kDaily = 1, kWeekly = 2, kMonthly = 3, kYearly = 4;

}  // namespace

// The answer is the first slot strictly after now, or N/A when there is none. A repeating day has
// slots every repeatHour hours from runHour up to lastWorkHour: 8, 3 and 17 give 8, 11, 14 and 17.
// At 12:00 the next is 14:00; at 14:00 exactly it is 17:00, since the slot of the current minute
// counts as gone; at 17:00 it is 08:00 tomorrow. With a repeat of 0 the day has one slot, at
// runHour.
TEST(SchedTrigger, Table) {
    // Monthly tasks use only the day of the start date, yearly ones its month and day, once tasks
    // the full date. From 2013-04-15 a monthly 31 skips April and gives 31 May; from 2096-03-01 a
    // yearly 29 February waits until 2104, as 2100 is no leap year. In New York 2013-03-10 has 23
    // hours: 24 hours added to 23:30 on the 9th would land at 00:30 on the 11th and miss the 10th,
    // so days have to be stepped by the calendar.
    const TriggerCase cases[] = {
        {.now = "2013-05-10 12:00",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 13,
         .min = 15,
         .want = "2013-05-10 13:15"},
        {.now = "2013-05-10 14:00",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 13,
         .min = 15,
         .want = "2013-05-11 13:15"},
        {.now = "2013-05-10 12:00",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 8,
         .repeat = 3,
         .last = 17,
         .want = "2013-05-10 14:00"},
        {.now = "2013-05-10 17:00",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 8,
         .repeat = 3,
         .last = 17,
         .want = "2013-05-11 08:00"},
        {.now = "2013-05-10 14:00",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 8,
         .repeat = 3,
         .last = 17,
         .want = "2013-05-10 17:00"},
        // Hours stop at 23: 20 and 23, never 26.
        {.now = "2013-05-10 22:00",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 20,
         .repeat = 3,
         .last = 30,
         .want = "2013-05-10 23:00"},
        {.now = "2013-05-10 23:00",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 20,
         .repeat = 3,
         .last = 30,
         .want = "2013-05-11 20:00"},
        {.now = "2013-05-10 12:00",
         .type = kOnce,
         .start = "2013-06-01",
         .hour = 9,
         .min = 30,
         .want = "2013-06-01 09:30"},
        {.now = "2013-05-10 12:00",
         .type = kOnce,
         .start = "2013-05-10",
         .hour = 13,
         .want = "2013-05-10 13:00"},
        {.now = "2013-05-10 12:00",
         .type = kOnce,
         .start = "2013-05-10",
         .hour = 11,
         .want = "N/A"},
        {.now = "2013-05-10 12:00",
         .type = kOnce,
         .start = "2013-05-01",
         .hour = 13,
         .want = "N/A"},
        // A month without the day is skipped, as cron skips it.
        {.now = "2013-04-15 12:00",
         .type = kMonthly,
         .start = "2013-01-31",
         .hour = 10,
         .want = "2013-05-31 10:00"},
        {.now = "2013-01-31 12:00",
         .type = kMonthly,
         .start = "2012-12-31",
         .hour = 10,
         .want = "2013-03-31 10:00"},
        {.now = "2013-01-31 09:00",
         .type = kMonthly,
         .start = "2012-12-31",
         .hour = 10,
         .want = "2013-01-31 10:00"},
        {.now = "2013-02-28 12:00",
         .type = kYearly,
         .start = "2012-03-01",
         .hour = 10,
         .want = "2013-03-01 10:00"},
        {.now = "2013-03-01 12:00",
         .type = kYearly,
         .start = "2012-03-01",
         .hour = 10,
         .want = "2014-03-01 10:00"},
        // 2013-05-13 is a Monday.
        {.now = "2013-05-13 20:00",
         .type = kWeekly,
         .start = "2012-01-01",
         .hour = 10,
         .week = "0100100",
         .want = "2013-05-16 10:00"},
        {.now = "2013-05-13 09:00",
         .type = kWeekly,
         .start = "2012-01-01",
         .hour = 10,
         .week = "0100100",
         .want = "2013-05-13 10:00"},
        // No day: no crontab line, no next time.
        {.now = "2013-05-13 20:00",
         .type = kWeekly,
         .start = "2012-01-01",
         .hour = 10,
         .week = "0000000",
         .want = "N/A"},
        {.now = "2013-05-13 09:00",
         .type = kWeekly,
         .start = "2012-01-01",
         .hour = 10,
         .week = "",
         .want = "N/A"},
        // A short week text counts '0' past its end: Monday only.
        {.now = "2013-05-13 20:00",
         .type = kWeekly,
         .start = "2012-01-01",
         .hour = 10,
         .week = "01",
         .want = "2013-05-20 10:00"},
        // Month ends: days 29, 30 and 31 run only in the months that have them.
        {.now = "2013-01-31 12:00",
         .type = kMonthly,
         .start = "2013-01-30",
         .hour = 10,
         .want = "2013-03-30 10:00"},
        {.now = "2013-01-30 12:00",
         .type = kMonthly,
         .start = "2013-01-29",
         .hour = 10,
         .want = "2013-03-29 10:00"},
        {.now = "2012-01-30 12:00",
         .type = kMonthly,
         .start = "2012-01-29",
         .hour = 10,
         .want = "2012-02-29 10:00"},
        {.now = "2013-05-31 12:00",
         .type = kMonthly,
         .start = "2013-01-31",
         .hour = 10,
         .want = "2013-07-31 10:00"},
        {.now = "2013-07-31 12:00",
         .type = kMonthly,
         .start = "2013-01-31",
         .hour = 10,
         .want = "2013-08-31 10:00"},
        {.now = "2013-12-31 23:00",
         .type = kMonthly,
         .start = "2013-01-31",
         .hour = 10,
         .want = "2014-01-31 10:00"},
        {.now = "2013-04-30 23:00",
         .type = kMonthly,
         .start = "2013-01-31",
         .hour = 8,
         .min = 5,
         .repeat = 4,
         .last = 20,
         .want = "2013-05-31 08:05"},
        {.now = "2013-05-31 13:00",
         .type = kMonthly,
         .start = "2013-01-31",
         .hour = 8,
         .min = 5,
         .repeat = 4,
         .last = 20,
         .want = "2013-05-31 16:05"},
        // The line names only the day: a start date ahead does not hold the task back.
        {.now = "2013-05-10 12:00",
         .type = kMonthly,
         .start = "2013-09-15",
         .hour = 10,
         .want = "2013-05-15 10:00"},
        {.now = "2013-05-10 12:00",
         .type = kYearly,
         .start = "2015-03-01",
         .hour = 10,
         .want = "2014-03-01 10:00"},
        // 29 February: the next leap year's, across a century year without one.
        {.now = "2013-02-28 12:00",
         .type = kYearly,
         .start = "2012-02-29",
         .hour = 10,
         .want = "2016-02-29 10:00"},
        {.now = "2012-02-29 09:00",
         .type = kYearly,
         .start = "2012-02-29",
         .hour = 10,
         .want = "2012-02-29 10:00"},
        {.now = "2012-02-29 12:00",
         .type = kYearly,
         .start = "2012-02-29",
         .hour = 10,
         .want = "2016-02-29 10:00"},
        {.now = "2096-03-01 00:00",
         .type = kYearly,
         .start = "2012-02-29",
         .hour = 10,
         .want = "2104-02-29 10:00"},
        {.now = "2013-12-31 23:00",
         .type = kYearly,
         .start = "2012-12-31",
         .hour = 10,
         .want = "2014-12-31 10:00"},
        // A date no year has: cron never runs the line.
        {.now = "2013-01-10 12:00",
         .type = kYearly,
         .start = "2012-02-30",
         .hour = 10,
         .want = "N/A"},
        {.now = "2013-01-10 12:00",
         .type = kYearly,
         .start = "2012-04-31",
         .hour = 10,
         .want = "N/A"},
        // A once task runs in its own year only, on a day that year has.
        {.now = "2013-05-10 12:00",
         .type = kOnce,
         .start = "2016-02-29",
         .hour = 9,
         .min = 30,
         .want = "2016-02-29 09:30"},
        {.now = "2013-01-10 12:00",
         .type = kOnce,
         .start = "2013-02-29",
         .hour = 9,
         .min = 30,
         .want = "N/A"},
        {.now = "2013-01-10 12:00",
         .type = kOnce,
         .start = "2013-02-30",
         .hour = 9,
         .min = 30,
         .want = "N/A"},
        {.now = "2013-05-10 12:00",
         .type = kOnce,
         .start = "2030-01-01",
         .hour = 9,
         .min = 30,
         .want = "2030-01-01 09:30"},
        {.now = "2013-05-10 12:00",
         .type = kOnce,
         .start = "2013-05-10",
         .hour = 8,
         .repeat = 3,
         .last = 17,
         .want = "2013-05-10 14:00"},
        {.now = "2013-05-10 12:00",
         .type = kOnce,
         .start = "0-05-11",
         .hour = 9,
         .min = 30,
         .want = "N/A"},
        // Values that give no crontab line: no next time.
        {.now = "2013-05-10 12:00",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 24,
         .want = "N/A"},
        {.now = "2013-05-10 12:00",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 10,
         .min = 60,
         .want = "N/A"},
        {.now = "2013-05-10 12:00",
         .type = kMonthly,
         .start = "2012-01-00",
         .hour = 10,
         .want = "N/A"},
        {.now = "2013-05-10 12:00",
         .type = kMonthly,
         .start = "2012-01-32",
         .hour = 10,
         .want = "N/A"},
        {.now = "2013-05-10 12:00",
         .type = kYearly,
         .start = "2012-13-01",
         .hour = 10,
         .want = "N/A"},
        {.now = "2013-05-10 12:00", .type = 7, .start = "2012-01-01", .hour = 10, .want = "N/A"},
        {.now = "2013-05-10 23:59",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 23,
         .min = 59,
         .want = "2013-05-11 23:59"},
        // Daylight saving: the last hour of a summer day stays on its day.
        {.zone = "America/New_York",
         .now = "2013-07-10 23:30",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 8,
         .want = "2013-07-11 08:00"},
        {.zone = "America/New_York",
         .now = "2013-03-09 23:30",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 8,
         .want = "2013-03-10 08:00"},
        {.zone = "America/New_York",
         .now = "2013-03-10 01:30",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 3,
         .want = "2013-03-10 03:00"},
        {.zone = "America/New_York",
         .now = "2013-03-10 23:30",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 8,
         .want = "2013-03-11 08:00"},
        {.zone = "America/New_York",
         .now = "2013-11-02 23:30",
         .type = kDaily,
         .start = "2012-01-01",
         .hour = 8,
         .want = "2013-11-03 08:00"},
    };
    for (const TriggerCase &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.now + " type " + std::to_string(c.type) + " " +
                     c.start + " " + c.week);
        SetNow(c.zone, c.now);
        Task t = TaskOf(c);
        // Having no next time is an answer, not an error: the N/A cases return 0 as well, so a
        // caller has to look at the text.
        ASSERT_EQ(DRAVSchedTaskTriggerDateGet(t.get()), 0);
        EXPECT_STREQ(t->szNextTriggerTime, c.want);
    }
}

TEST(SchedTrigger, ArgumentAndNow) {
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVSchedTaskTriggerDateGet(nullptr), -1);
    // The expected text holds the expanded NULL, whereas the list check in the sort test keeps the
    // word; each follows what its function logs.
    EXPECT_TRUE(log.Has(schedtest::Invalid("((void *)0) != pTask")));
    SetNow("UTC", "2013-05-10 12:34");
    DRAV_SCHED_DATE d;
    ASSERT_EQ(DRAVSchedDateNow(&d), 0);
    EXPECT_EQ(d.year, 2013);
    EXPECT_EQ(d.month, 5);
    EXPECT_EQ(d.day, 10);
    // 10 May 2013 was a Friday; weekdays count from Sunday as 0, months from 1.
    EXPECT_EQ(d.weekday, 5);
    EXPECT_EQ(d.hour, 12);
    EXPECT_EQ(d.minute, 34);
    EXPECT_EQ(DRAVSchedDateNow(nullptr), -1);
}

// Fields run year, month, day, weekday, hour, minute. Overflow carries into the next unit:
// February 2013 has 28 days, so its day 31 is 3 March, and month 13 is January 2014. The weekday
// is computed: the 0 given for 1 January 2014 becomes 3, a Wednesday. The New York rows must keep
// 23:30 in summer and winter; a summer time read as standard time would come out as 00:30 on 12
// July.
TEST(SchedDate, NormalizeAndCompare) {
    struct {
        const char *zone;
        DRAV_SCHED_DATE in, want;
    } cases[] = {
        {"UTC", {2013, 2, 31, 0, 10, 0}, {2013, 3, 3, 0, 10, 0}},
        {"UTC", {2013, 13, 1, 0, 0, 0}, {2014, 1, 1, 3, 0, 0}},
        {"America/New_York", {2013, 7, 11, 0, 23, 30}, {2013, 7, 11, 4, 23, 30}},
        {"America/New_York", {2013, 1, 11, 0, 23, 30}, {2013, 1, 11, 5, 23, 30}},
    };
    for (auto &c : cases) {
        // tzset makes the C library take up the new TZ, so it has to run before the conversion.
        // The last zone stays set after the loop.
        setenv("TZ", c.zone, 1);
        tzset();
        DRAV_SCHED_DATE d = c.in;
        ASSERT_EQ(DRAVSchedDateNormalize(&d), 0);
        EXPECT_EQ(memcmp(&d, &c.want, sizeof(d)), 0)
            << d.year << "-" << d.month << "-" << d.day << " wd " << d.weekday << " " << d.hour;
    }
    // The weekdays differ too, 0 against 3, and must not count either: only year, month and day
    // decide.
    DRAV_SCHED_DATE a = {2013, 5, 10, 0, 23, 59}, b = {2013, 5, 10, 3, 0, 0};
    EXPECT_EQ(DRAVSchedDateCompare(&a, &b), 0) << "hour and minute do not count";
    b.day = 11;
    EXPECT_EQ(DRAVSchedDateCompare(&a, &b), -1);
    EXPECT_EQ(DRAVSchedDateCompare(&b, &a), 1);
    b = {2012, 12, 31, 0, 0, 0};
    EXPECT_EQ(DRAVSchedDateCompare(&a, &b), 1);
    // A null argument gives the same -1 as an earlier first date, so the result alone does not
    // tell them apart.
    EXPECT_EQ(DRAVSchedDateCompare(nullptr, &b), -1);
    EXPECT_EQ(DRAVSchedDateNormalize(nullptr), -1);
}

// The parser checks the shape of a text, not the calendar: 2013/05/ passes and gives day 0, so
// success does not mean a real date. The year needs four digits, the month at most two, and
// trailing characters are refused. With a one-digit month, a missing day is refused.
TEST(SchedDate, Parse) {
    struct {
        const char *text;
        int rc = -1, year = 0, month = 0, day = 0;
    } dates[] = {{.text = "2013/5/7", .rc = 0, .year = 2013, .month = 5, .day = 7},
                 {.text = "2013/05/07", .rc = 0, .year = 2013, .month = 5, .day = 7},
                 {.text = "2013/05/", .rc = 0, .year = 2013, .month = 5},
                 {.text = "13/05/07"},
                 {.text = "2013-05-07"},
                 {.text = "2013/5/"},
                 {.text = "2013/123/4"},
                 {.text = "2013/5/7x"},
                 {.text = "20130/5/07"}};
    for (const auto &c : dates) {
        SCOPED_TRACE(c.text);
        // Marker values: -5 shows whether a refused text left the year alone, 9 whether a good
        // date reached past its own fields.
        DRAV_SCHED_DATE d = {-5, -5, -5, 9, 9, 9};
        testsupport::LogCapture log;
        EXPECT_EQ(DRAVSchedDateParse(c.text, &d), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(d.year, c.year);
            EXPECT_EQ(d.month, c.month);
            EXPECT_EQ(d.day, c.day);
            EXPECT_EQ(d.hour, 9) << "only the date is written";
        } else {
            EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BADTEXT);
            // The text goes into the pattern as it is, so a new case with characters special to a
            // regular expression needs escaping.
            EXPECT_TRUE(log.Has(".* Bad date format: \\[" + std::string(c.text) + "\\]"));
            EXPECT_EQ(d.year, -5);
        }
    }
    struct {
        const char *text;
        // A missing minute reads as 0, so "12:" is noon, but a missing hour as in ":730" is
        // refused, and so is a text without a colon.
        int rc, hour, minute;
    } times[] = {{"7:30", 0, 7, 30},  {"07:30", 0, 7, 30}, {"12:", 0, 12, 0}, {"0730", -1, 0, 0},
                 {"123:4", -1, 0, 0}, {"7:3a", -1, 0, 0},  {":730", -1, 0, 0}};
    for (const auto &c : times) {
        SCOPED_TRACE(c.text);
        DRAV_SCHED_DATE d = {1, 1, 1, 1, -5, -5};
        testsupport::LogCapture log;
        EXPECT_EQ(DRAVSchedTimeParse(c.text, &d), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(d.hour, c.hour);
            EXPECT_EQ(d.minute, c.minute);
            // A time leaves the date fields alone, so both parsers can fill one struct in turn.
            EXPECT_EQ(d.year, 1);
        } else {
            EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BADTEXT);
            EXPECT_TRUE(log.Has(".* Bad time format: \\[" + std::string(c.text) + "\\]"));
        }
    }
}

namespace {

// A list in the given order of (id, name).
DRAV_SCHED_TASK *ListOf(const std::vector<std::pair<long, const char *>> &items) {
    // tail points at the link to fill next, first head itself and then the last node's next, so
    // the given order is kept without a special case for the first node. release hands each node
    // to the list, which the caller frees with DRAVSchedTaskListFree.
    DRAV_SCHED_TASK *head = nullptr, **tail = &head;
    for (const auto &[id, name] : items) {
        Task t = NewTask();
        t->id = id;
        strcpy(t->szName, name);
        *tail = t.release();
        tail = &(*tail)->next;
    }
    return head;
}

// Puts a blank after each node, the last one too, which is why the expected texts end in a blank.
std::string Order(const DRAV_SCHED_TASK *head) {
    std::string s;
    for (; head != nullptr; head = head->next) s += std::to_string(head->id) + head->szName + " ";
    return s;
}

}  // namespace

// Ids sort as numbers; as text, 11 would come before 2. Names sort by character code, so capital B
// comes before small a. 7B and 2B have equal names and keep their input order when ascending;
// descending is that result read backwards, hence 2B before 7B.
TEST(SchedSort, ByKeyBothOrdersAndStability) {
    struct {
        const char *key;
        int order;
        const char *want;
    } cases[] = {
        {"id", 1, "2B 4a 7B 11A "},
        {"id", 0, "11A 7B 4a 2B "},
        {"name", 1, "11A 7B 2B 4a "},  // equal names keep their order
        {"name", 0, "4a 2B 7B 11A "},  // and come reversed descending
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.order));
        // A fresh list per case, since stability depends on the order going in. The first node can
        // change, so the address of the head is passed.
        DRAV_SCHED_TASK *list = ListOf({{7, "B"}, {2, "B"}, {11, "A"}, {4, "a"}});
        ASSERT_EQ(DRAVSchedTaskListSort(&list, c.key, c.order), 0);
        EXPECT_EQ(Order(list), c.want);
        DRAVSchedTaskListFree(&list);
    }
    DRAV_SCHED_TASK *list = ListOf({{7, "x"}, {2, "y"}});
    // An unknown key must leave the order as it was.
    EXPECT_EQ(DRAVSchedTaskListSort(&list, "no such key", 1), -1);
    EXPECT_EQ(Order(list), "7x 2y ");
    list->owner = 4000000000ul;  // unsigned: above every small owner
    list->next->owner = 3;
    // Read as a signed 32-bit number, 4000000000 would be -294967296 and sort before 3, leaving 7x
    // in front.
    ASSERT_EQ(DRAVSchedTaskListSort(&list, "owner", 1), 0);
    EXPECT_EQ(Order(list), "2y 7x ");
    // Only the acceptance of this key is checked, not the resulting order.
    ASSERT_EQ(DRAVSchedTaskListSort(&list, "backend", 0), 0);
    DRAVSchedTaskListFree(&list);

    DRAV_SCHED_TASK *empty = nullptr;
    // DRAVSchedTaskListSort takes an empty list as done and returns 0, while
    // DRAVSchedTaskListSortByKey below refuses it as a bad argument, so direct callers of the
    // latter have to check the head themselves.
    EXPECT_EQ(DRAVSchedTaskListSort(&empty, "id", 1), 0);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVSchedTaskListSortByKey(&empty, 0, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_TRUE(log.Has(schedtest::Invalid("NULL != *pTaskList")));
    EXPECT_EQ(DRAVSchedTaskListSort(nullptr, "id", 1), -1);
    EXPECT_EQ(DRAVSchedTaskListSort(&empty, nullptr, 1), -1);
}

// Each name has one flag at its place in the table: mon and wed, at places 1 and 3 counted from 0,
// give 0101. Case does not matter, and an unknown name is passed over without an error, so x gives
// 00.
TEST(SchedFlags, FromAndToNames) {
    const char *const names[] = {"sun", "mon", "tue", "wed"};
    EXPECT_STREQ(DRAVSchedFlagsFromNames("mon,WED", names, 4), "0101");
    EXPECT_STREQ(DRAVSchedFlagsFromNames("x", names, 2), "00");
    EXPECT_EQ(DRAVSchedFlagsFromNames("", names, 4), nullptr);
    EXPECT_EQ(DRAVSchedFlagsFromNames(nullptr, names, 4), nullptr);
    EXPECT_EQ(DRAVSchedFlagsFromNames("mon", names, 0), nullptr);
    std::vector<const char *> many(4096, "n");
    // 4095 flags and the closing null fill 4096 bytes exactly; with one more name the call is
    // refused.
    ASSERT_NE(DRAVSchedFlagsFromNames("n", many.data(), 4095), nullptr);
    EXPECT_EQ(strlen(DRAVSchedFlagsFromNames("n", many.data(), 4095)), 4095u);
    EXPECT_EQ(DRAVSchedFlagsFromNames("n", many.data(), 4096), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);

    EXPECT_STREQ(DRAVSchedFlagsToNames("0101", names, 4), "mon,wed");
    EXPECT_STREQ(DRAVSchedFlagsToNames("0000", names, 4), "");
    // The flag text must be as long as the table, unlike a task's week text, where the trigger
    // code counts missing places as 0.
    EXPECT_EQ(DRAVSchedFlagsToNames("01", names, 4), nullptr);
    EXPECT_EQ(DRAVSchedFlagsToNames(nullptr, names, 4), nullptr);
    std::string big(1000, 'b');
    const char *const bigNames[] = {big.c_str(), big.c_str(), big.c_str(), big.c_str(),
                                    big.c_str()};
    // Four names of 1000 characters and three commas make 4003 and fit with the null; five names
    // make 5004 and do not, which is reported as QLIBC_E_BUFFER rather than as a bad argument.
    EXPECT_NE(DRAVSchedFlagsToNames("1111", bigNames, 4), nullptr);
    EXPECT_EQ(DRAVSchedFlagsToNames("11111", bigNames, 5), nullptr) << "would not fit 4096 bytes";
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BUFFER);
    // Called twice because repeating the call has to be harmless; the test shows only that both
    // calls return.
    DRAVSchedRandSeedOnce();
    DRAVSchedRandSeedOnce();
}
