// The task record: its accessors, named values, list freeing, and the
// conversion to and from a hash of key texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "dravschedgetter.h"
#include "dravschedsetter.h"
#include "support/log_capture.h"
#include "support/sched_fixture.h"

namespace {

using schedtest::Invalid;
using schedtest::NewTask;
using schedtest::Task;

// One row per integer or flag field: setter, getter through a long, and the rule.
struct NumberCase {
    // Named in the trace, so that a failure inside the shared loop tells which field it was.
    const char *name;
    // All values pass through a long, which lets fields of different types share one table and one
    // test loop.
    std::function<int(DRAV_SCHED_TASK *, long)> set;
    std::function<int(long *, const DRAV_SCHED_TASK *)> get;
    bool flag;  // v == 1
};

// The wrapper reads into a variable of the field's real type and widens it afterwards. A null out
// is passed on as null, so the null check of the getter itself is what gets tested; the wrapper
// must not write through it either.
#define NUMBER_CASE(Name, field, type)                                                        \
    NumberCase{#Name,                                                                         \
               [](DRAV_SCHED_TASK *t, long v) { return DRAVSchedTaskSet##Name(t, (type)v); }, \
               [](long *out, const DRAV_SCHED_TASK *t) {                                      \
                   type v{};                                                                  \
                   int rc = DRAVSchedTaskGet##Name(out == nullptr ? nullptr : &v, t);         \
                   if (out != nullptr) *out = (long)v;                                        \
                   return rc;                                                                 \
               },                                                                             \
               false},
// The same wrapper for int fields. The last value marks the row as a flag, for which the test
// expects 1 only after setting 1.
#define FLAG_CASE(Name, field)                                                               \
    NumberCase{#Name,                                                                        \
               [](DRAV_SCHED_TASK *t, long v) { return DRAVSchedTaskSet##Name(t, (int)v); }, \
               [](long *out, const DRAV_SCHED_TASK *t) {                                     \
                   int v = 0;                                                                \
                   int rc = DRAVSchedTaskGet##Name(out == nullptr ? nullptr : &v, t);        \
                   if (out != nullptr) *out = v;                                             \
                   return rc;                                                                \
               },                                                                            \
               true},

const std::vector<NumberCase> &NumberCases() {
    // The rows are made from the field lists, so a field added there is tested without a new row
    // here. The table is built once, at the first call.
    static const std::vector<NumberCase> cases = {DRAV_SCHED_NUMBER_FIELDS(NUMBER_CASE)
                                                      DRAV_SCHED_FLAG_FIELDS(FLAG_CASE)};
    return cases;
}

// One row per text field. The setters and getters share one signature, so plain function pointers
// do and no wrapper is needed.
struct TextCase {
    const char *name;
    int (*set)(DRAV_SCHED_TASK *, const char *);
    int (*get)(char *, unsigned, const DRAV_SCHED_TASK *);
    // The size of the array with its terminator, so the longest text kept is one shorter.
    size_t size;
};
// sizeof does not evaluate its operand, so no task is created to find the size.
#define TEXT_CASE(Name, field)                                      \
    TextCase{#Name, DRAVSchedTaskSet##Name, DRAVSchedTaskGet##Name, \
             sizeof(DRAV_SCHED_TASK{}.field)},

}  // namespace

TEST(SchedTaskAccessors, NumbersAndFlags) {
    // Guards the field lists: a field that gets lost there would otherwise just go untested. The
    // number has to change along with the lists.
    ASSERT_EQ(NumberCases().size(), 19u);
    for (const NumberCase &c : NumberCases()) {
        SCOPED_TRACE(c.name);
        Task t = NewTask();
        // -1 is in the list for the unsigned fields as well: it wraps to the largest value on the
        // way in and gives -1 again when turned back into a long.
        for (long v : {0L, 1L, 2L, -1L, 12345L}) {
            ASSERT_EQ(c.set(t.get(), v), 0);
            // 99 is not among the values set, so a getter that writes nothing is noticed.
            long got = 99;
            ASSERT_EQ(c.get(&got, t.get()), 0);
            // A flag is not a matter of zero and nonzero: 2, -1 and 12345 are all stored as 0, and
            // only 1 as 1.
            long want = c.flag ? (v == 1 ? 1 : 0) : v;
            EXPECT_EQ(got, want) << v;
        }
        // Failed checks: the text, 0x0D00, the task untouched.
        ASSERT_EQ(c.set(t.get(), 1), 0);
        // A copy of all the bytes, compared after the refused calls, shows a change in any field
        // and not just in the one under test.
        Task before = NewTask();
        memcpy(before.get(), t.get(), sizeof(DRAV_SCHED_TASK));
        testsupport::LogCapture log;
        EXPECT_EQ(c.set(nullptr, 0), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        EXPECT_TRUE(log.Has(Invalid("((void *)0) != pTask"))) << log.Texts().back();
        // Emptied between the calls, so that a match can only come from the call just made.
        log.Clear();
        EXPECT_EQ(c.get(nullptr, t.get()), -1);
        EXPECT_TRUE(log.Has(Invalid("((void *)0) != pVal")));
        log.Clear();
        long out = 0;
        EXPECT_EQ(c.get(&out, nullptr), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        EXPECT_TRUE(log.Has(Invalid("NULL != pTask")));
        EXPECT_EQ(memcmp(before.get(), t.get(), sizeof(DRAV_SCHED_TASK)), 0);
    }
}

TEST(SchedTaskAccessors, StateTypeAndNew) {
    Task t = NewTask();
    int v = -1;
    // The 1 comes first, so the 0 after it is a real change. 7 and 2 then show that only 1 enables
    // a task.
    for (int arg : {1, 0, 7, 2}) {
        ASSERT_EQ(DRAVSchedTaskSetEnable(t.get(), arg), 0);
        ASSERT_EQ(DRAVSchedTaskIsEnabled(&v, t.get()), 0);
        EXPECT_EQ(v, arg == 1 ? 1 : 0);
        EXPECT_EQ(t->state, arg == 1 ? 1 : 0);
    }
    // Each type's setter, its question and the value stored in the record.
    struct {
        int (*set)(DRAV_SCHED_TASK *);
        int (*is)(int *, const DRAV_SCHED_TASK *);
        int value;
    } types[] = {{DRAVSchedTaskSetTypeOnce, DRAVSchedTaskIsOnce, 0},
                 {DRAVSchedTaskSetTypeDaily, DRAVSchedTaskIsDaily, 1},
                 {DRAVSchedTaskSetTypeWeekly, DRAVSchedTaskIsWeekly, 2},
                 {DRAVSchedTaskSetTypeMonthly, DRAVSchedTaskIsMonthly, 3},
                 {DRAVSchedTaskSetTypeYearly, DRAVSchedTaskIsYearly, 4}};
    for (const auto &set : types) {
        ASSERT_EQ(set.set(t.get()), 0);
        EXPECT_EQ(t->type, set.value);
        // Every question is put to every type, 25 in all, so a question that says yes to a second
        // type is found too.
        for (const auto &is : types) {
            ASSERT_EQ(is.is(&v, t.get()), 0);
            EXPECT_EQ(v, is.value == set.value ? 1 : 0);
        }
        EXPECT_EQ(set.set(nullptr), -1);
        EXPECT_EQ(set.is(nullptr, t.get()), -1);
        EXPECT_EQ(set.is(&v, nullptr), -1);
    }
    // -1 alone marks a new task; 0 and other negative ids do not.
    for (long id : {-1L, 0L, 5L, -2L}) {
        t->id = id;
        ASSERT_EQ(DRAVSchedTaskIsNew(&v, t.get()), 0);
        EXPECT_EQ(v, id == -1 ? 1 : 0);
    }
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVSchedTaskSetEnable(nullptr, 1), -1);
    EXPECT_EQ(DRAVSchedTaskIsEnabled(nullptr, t.get()), -1);
    EXPECT_EQ(DRAVSchedTaskIsNew(&v, nullptr), -1);
    EXPECT_TRUE(log.Has(Invalid("NULL != pTask")));
}

TEST(SchedTaskAccessors, Texts) {
    static const TextCase cases[] = {DRAV_SCHED_TEXT_FIELDS(TEXT_CASE)};
    ASSERT_EQ(std::size(cases), 9u);
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        Task t = NewTask();
        // 900 characters more than the field can hold. The alphabet repeats through the text, so a
        // cut at the wrong place or a shifted copy changes the result.
        std::string longText(c.size + 900, 'x');
        for (size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
        ASSERT_EQ(c.set(t.get(), longText.c_str()), 0);
        // The buffer is larger than the field and full of '#', so the terminator has to come from
        // the getter.
        std::vector<char> buf(c.size + 100, '#');
        ASSERT_EQ(c.get(buf.data(), static_cast<unsigned>(buf.size()), t.get()), 0);
        EXPECT_EQ(std::string(buf.data()), longText.substr(0, c.size - 1)) << "cut at size-1";
        // A buffer of 5 holds "abcd" and the terminator, a buffer of 1 just the terminator.
        ASSERT_EQ(c.get(buf.data(), 5, t.get()), 0);
        EXPECT_EQ(std::string(buf.data()), longText.substr(0, 4)) << "cut at cbBuf-1";
        ASSERT_EQ(c.get(buf.data(), 1, t.get()), 0);
        EXPECT_EQ(buf[0], '\0');

        Task before = NewTask();
        memcpy(before.get(), t.get(), sizeof(DRAV_SCHED_TASK));
        testsupport::LogCapture log;
        // The call before left a zero byte here, which would hide a write by the refused call.
        buf[0] = '#';
        EXPECT_EQ(c.get(buf.data(), 0, t.get()), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        EXPECT_EQ(buf[0], '#') << "nothing written";
        EXPECT_TRUE(log.Has(Invalid("0 < cbBuf")));
        EXPECT_EQ(c.get(nullptr, 10, t.get()), -1);
        EXPECT_TRUE(log.Has(Invalid("((void *)0) != szBuf")));
        EXPECT_EQ(c.get(buf.data(), 10, nullptr), -1);
        EXPECT_TRUE(log.Has(Invalid("NULL != pTask")));
        // The getter has just logged "NULL != pTask", and the setter is expected to log the same
        // text, so the old one has to go first.
        log.Clear();
        EXPECT_EQ(c.set(t.get(), nullptr), -1);
        EXPECT_TRUE(log.Has(Invalid("((void *)0) != szVal")));
        EXPECT_EQ(c.set(nullptr, "x"), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        EXPECT_TRUE(log.Has(Invalid("NULL != pTask")));
        // Four of the refused calls had a valid task or a valid text in hand, and none of them may
        // have changed the record.
        EXPECT_EQ(memcmp(before.get(), t.get(), sizeof(DRAV_SCHED_TASK)), 0);
    }
    Task t = NewTask();
    // Put straight into the field, as only the getter is under test here.
    strcpy(t->szNextTriggerTime, "2013-05-10 13:15");
    char buf[32];
    ASSERT_EQ(DRAVSchedTaskGetNextTriggerTime(buf, sizeof(buf), t.get()), 0);
    EXPECT_STREQ(buf, "2013-05-10 13:15");
}

TEST(SchedTaskAccessors, FreeAndListFree) {
    testsupport::LogCapture log;
    // Freeing a null task is an argument fault, whereas freeing an empty list below is fine and
    // does nothing.
    EXPECT_EQ(DRAVSchedTaskFree(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_TRUE(log.Has(Invalid("((void *)0) != pTask")));
    // release gives up the ownership; otherwise the smart pointer would free the task a second
    // time.
    EXPECT_EQ(DRAVSchedTaskFree(NewTask().release()), 0);

    DRAV_SCHED_TASK *head = nullptr;
    DRAVSchedTaskListFree(&head);
    EXPECT_EQ(head, nullptr);
    for (int i = 0; i < 3; ++i) {
        DRAV_SCHED_TASK *t = NewTask().release();
        // Each new task goes in front of the list, so head ends up at the last one made, with two
        // more behind it.
        t->next = head;
        head = t;
    }
    DRAVSchedTaskListFree(&head);  // the leak checker of the sanitized build sees all three go
    // The function takes the address of head and sets it to null, so the caller is not left with a
    // pointer to freed tasks.
    EXPECT_EQ(head, nullptr);
}

TEST(SchedEnum, Lookups) {
    // Each row is looked up in both directions, so a name and its value must belong to each other
    // and to the right list.
    struct {
        const DRAV_SCHED_ENUM *list;
        const char *name;
        int value;
    } named[] = {{DRAVSchedTypeList, "once", 0},     {DRAVSchedTypeList, "daily", 1},
                 {DRAVSchedTypeList, "weekly", 2},   {DRAVSchedTypeList, "monthly", 3},
                 {DRAVSchedTypeList, "yearly", 4},   {DRAVSchedStateList, "disabled", 0},
                 {DRAVSchedStateList, "enabled", 1}, {DRAVSchedStateList, "NotExisted", 2}};
    for (const auto &n : named) {
        EXPECT_EQ(DRAVSchedEnumFromName(n.list, n.name), n.value);
        EXPECT_STREQ(DRAVSchedEnumToName(n.list, n.value), n.name);
    }
    testsupport::LogCapture log;
    QLIBCErrSet(0);
    // The lookup minds upper and lower case: "daily" is 1, "Daily" is not found. As the values
    // begin at 0, -1 is free to mean failure.
    EXPECT_EQ(DRAVSchedEnumFromName(DRAVSchedTypeList, "Daily"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_NOTFOUND);
    QLIBCErrSet(0);
    // 5 is the first value after "yearly", the last of the list.
    EXPECT_EQ(DRAVSchedEnumToName(DRAVSchedTypeList, 5), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_NOTFOUND);
    EXPECT_TRUE(log.Texts().empty()) << "an unknown value is no argument fault";
    // A null list is the caller's mistake, so unlike an unknown value it is logged and has the
    // argument error code.
    EXPECT_EQ(DRAVSchedEnumToName(nullptr, 1), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_TRUE(log.Has(Invalid("((void *)0) != enum_list")));
    EXPECT_EQ(DRAVSchedEnumFromName(nullptr, "daily"), -1);
    EXPECT_EQ(DRAVSchedEnumFromName(DRAVSchedTypeList, nullptr), -1);
    EXPECT_TRUE(log.Has(Invalid("NULL != szName")));
}
