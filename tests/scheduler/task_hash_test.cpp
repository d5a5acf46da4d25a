// A task to a hash of key texts and back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "drav_scheduler.h"
#include "support/log_capture.h"
#include "support/sched_fixture.h"

using schedtest::Base64;
using schedtest::NewTask;
using schedtest::Task;

namespace {

// A task with a value of its own in every stored field.
Task FullTask() {
    // Each value that has a read default differs from it: the reader falls back to 2012-1-1 and
    // week "1111111", while this task holds 2013-7-11 and "0100100". A field that is silently
    // filled with a default therefore shows up in the round trip.
    Task t = NewTask();
    t->backend = -2;
    t->id = 42;
    t->owner = 1026;
    strcpy(t->szName, "Nightly copy");
    // State 0 and type 2 are written to the hash by name, as "disabled" and "weekly".
    t->state = 0;
    t->type = 2;
    strcpy(t->szWeek, "0100100");
    t->startYear = 2013;
    t->startMonth = 7;
    t->startDay = 11;
    t->runHour = 8;
    t->runMin = 45;
    t->repeatHour = 3;
    t->lastWorkHour = 20;
    strcpy(t->szEditDialog, "Dialog.X");
    strcpy(t->szEditForm, "Form.Y");
    t->bSimpleEditForm = 1;
    t->bListable = 0;
    t->bCanEditName = 0;
    t->bCanEditOwner = 0;
    // The two same-time flags hold opposite values, so a key read into the wrong one of them is
    // noticed.
    t->bCanRunAppSameTime = 0;
    t->bCanRunTaskSameTime = 1;
    t->bCanRunFromUI = 0;
    t->bCanDeleteFromUI = 0;
    t->bCanEditFromUI = 0;
    strcpy(t->szApp, "SYNO.Backup");
    strcpy(t->szAppName, "#backup:app_name#");
    strcpy(t->szAppArgs, "--all");
    strcpy(t->szAction, "#backup:action#");
    // The command has blanks and quotes in it; it travels through the hash as Base64.
    strcpy(t->szCmd, "/bin/echo 'hello world'");
    return t;
}

qlibc::SzHashPtr HashOf(const DRAV_SCHED_TASK *t) {
    // The owner frees the hash, and InOut hands its pointer on by address, which is the form
    // DRAVSchedTaskToHash takes.
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(512));
    // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which a function
    // with a result does not allow. On a failure the caller still gets the hash and goes on with
    // its own checks.
    EXPECT_EQ(DRAVSchedTaskToHash(qlibc::InOut(hash), t), 0);
    return hash;
}

std::string Value(const QLIBSZHASH *h, const char *key) {
    const char *v = QLIBCSzHashGetValue(h, key);
    // An absent key gets a text of its own, so it can't be mistaken for a key with an empty value,
    // and no std::string is built from a null pointer.
    return v == nullptr ? "<absent>" : v;
}

}  // namespace

TEST(SchedTaskHash, ToHashWritesEveryStoredKey) {
    Task t = FullTask();
    qlibc::SzHashPtr h = HashOf(t.get());
    // The count catches a key added to or dropped from the writer that has no check of its own
    // below.
    EXPECT_EQ(h->nItem, 29) << "every key but backend and next trigger time";
    EXPECT_EQ(Value(h.get(), "backend"), "<absent>");
    EXPECT_EQ(Value(h.get(), "next trigger time"), "<absent>");
    EXPECT_EQ(Value(h.get(), "id"), "42");
    EXPECT_EQ(Value(h.get(), "owner"), "1026");
    EXPECT_EQ(Value(h.get(), "state"), "disabled");
    EXPECT_EQ(Value(h.get(), "type"), "weekly");
    EXPECT_EQ(Value(h.get(), "can run task same time"), "1");
    EXPECT_EQ(Value(h.get(), "cmd"), Base64(t->szCmd));

    t->type = 7;  // no name: the key is left out
    // A new hash takes the place of the old one. In the old one "weekly" could still be there from
    // the first call and hide that the key was left out.
    h = HashOf(t.get());
    EXPECT_EQ(Value(h.get(), "type"), "<absent>");
}

TEST(SchedTaskHash, RoundTripKeepsEveryStoredField) {
    // Lengths at the edges: empty, one byte, and 16383, the longest text that still leaves room
    // for the terminator. Base64 makes 4 characters of every 3 bytes begun, so 12285 bytes give
    // 16380 characters and 12286 give 16384, the point where the encoded text grows as long as the
    // field itself.
    for (size_t cmdLen : {0ul, 1ul, 100ul, 12285ul, 12286ul, 16383ul}) {
        SCOPED_TRACE(cmdLen);
        Task t = FullTask();
        std::string cmd(cmdLen, 'c');
        // The characters run from '!' (33) to 'z' (33 + 89 = 122), so there is no zero byte to end
        // the text early, and a lost or shifted byte changes what follows it.
        for (size_t i = 0; i < cmdLen; ++i) cmd[i] = static_cast<char>('!' + i % 90);
        if (cmdLen > 10) cmd[5] = '\n';         // a newline in the command survives
        memset(t->szCmd, 0, sizeof(t->szCmd));  // the bytes past the text compare too
        memset(t->szName, 0, sizeof(t->szName));
        strcpy(t->szCmd, cmd.c_str());
        // The name is treated differently from the command: its newline becomes a blank when the
        // hash is written. The source task keeps "two\nlines", so its name has to be changed
        // before the byte comparison below.
        strcpy(t->szName, "two\nlines");
        qlibc::SzHashPtr h = HashOf(t.get());
        EXPECT_EQ(Value(h.get(), "name"), "two lines");

        Task back = NewTask();
        // Neither the back-end nor the next trigger time has a key in the hash. Both get values
        // here that the source task does not hold, to show that the read leaves them alone.
        back->backend = -3;
        strcpy(back->szNextTriggerTime, "kept");
        ASSERT_EQ(DRAVSchedTaskFromHash(back.get(), h.get()), 0);
        EXPECT_EQ(std::string(back->szCmd), cmd);
        EXPECT_EQ(back->backend, -3);
        EXPECT_STREQ(back->szNextTriggerTime, "kept");
        EXPECT_STREQ(back->szName, "two lines");
        // Every other field as written.
        strcpy(t->szName, "two lines");
        // The fields that the hash does not carry have been checked by now. They are made equal so
        // that the comparison speaks only of the stored ones.
        back->backend = t->backend;
        // The whole array is copied, not just the text, because the bytes after the terminator are
        // compared too.
        memcpy(back->szNextTriggerTime, t->szNextTriggerTime, sizeof(t->szNextTriggerTime));
        memcpy(back->szCmd, t->szCmd, sizeof(t->szCmd));  // compared as text above
        // The records are compared byte by byte, so a newly added field is covered without a check
        // of its own. Padding counts as well, which means both tasks must start out with the same
        // bytes there.
        const auto *a = reinterpret_cast<const unsigned char *>(back.get());
        const auto *b = reinterpret_cast<const unsigned char *>(t.get());
        size_t differs = 0;
        while (differs < sizeof(DRAV_SCHED_TASK) && a[differs] == b[differs]) ++differs;
        // The loop stops at the first unequal byte or at the end, so the full size means no
        // difference. Any smaller number is an offset that can be looked up in the struct.
        EXPECT_EQ(differs, sizeof(DRAV_SCHED_TASK)) << "first difference at this offset";
    }
}

TEST(SchedTaskHash, FromHashMutations) {
    // One change to the hash of a full task and what the read should make of it. The defaults
    // describe a refused read, so a row names rc only where the read succeeds.
    struct Case {
        const char *key;
        const char *value = nullptr;  // nullptr: the key is removed
        int rc = -1;
        int err = 0;         // 0: not checked
        // Every row has to set this. Left out, it would be a null pointer, and the check below
        // reads its first character.
        const char *logged;  // a regex of one log text, or ""
    };
    // The same bad text has different results by key: "12a" is read as 12 for the id but refused
    // for the owner. An unknown state name is passed over, yet a missing state key fails the read.
    // The number in the log pattern is the key's place in parm_table, so a change in the order of
    // that table changes these rows.
    const Case cases[] = {
        {.key = "start year", .rc = 0, .logged = ""},
        {.key = "week", .rc = 0, .logged = ""},
        {.key = "id", .value = "12a", .rc = 0, .logged = ""},
        {.key = "state", .value = "bogus", .rc = 0, .logged = ""},
        {.key = "owner",
         .value = "12a",
         .err = QLIBC_E_BADTEXT,
         .logged = ".* parm_table\\[11\\]\\.fnFromHashStr failed\\."},
        {.key = "run hour",
         .value = "x",
         .err = QLIBC_E_BADTEXT,
         .logged = ".* parm_table\\[15\\]\\.fnFromHashStr failed\\."},
        {.key = "cmd", .value = "@@@@", .logged = ".* Base64 decoding failed\\. \\[@@@@\\] .*"},
        {.key = "id", .logged = ".* Get hash value failed\\. key:\\[id\\]\\. \\[0x.*"},
        {.key = "run hour", .logged = ".* Get hash value failed\\. key:\\[run hour\\]\\..*"},
        {.key = "run min", .logged = ".* Get hash value failed\\. key:\\[run min\\]\\..*"},
        {.key = "name", .logged = ".* Get hash value failed\\. key:\\[name\\]\\..*"},
        {.key = "app", .logged = ".* Get hash value failed\\. key:\\[app\\]\\..*"},
        {.key = "app name", .logged = ".* Get hash value failed\\. key:\\[app name\\]\\..*"},
        {.key = "action", .logged = ".* Get hash value failed\\. key:\\[action\\]\\..*"},
        {.key = "cmd", .logged = ".* Get hash value failed\\. key:\\[cmd\\]\\..*"},
        {.key = "state", .logged = ".* Get hash value failed\\. key:\\[state\\]\\..*"},
        {.key = "type", .logged = ".* Get hash value failed\\. key:\\[type\\]\\..*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "<removed>"));
        Task src = FullTask();
        qlibc::SzHashPtr h = HashOf(src.get());
        if (c.value == nullptr)
            QLIBCSzHashRemoveKey(h.get(), c.key);
        else
            ASSERT_GE(QLIBCSzHashSetValue(qlibc::InOut(h), c.key, c.value), 0);
        Task t = NewTask();
        // 5 is neither of the stored states 0 and 1, so it can only still be there if the read did
        // not write the field.
        t->state = 5;
        testsupport::LogCapture log;
        // The error code outlives a call. Without the reset, a code from an earlier row could pass
        // for this one's.
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVSchedTaskFromHash(t.get(), h.get()), c.rc);
        if (c.err != 0) {
            EXPECT_EQ(QLIBCErrGet(), c.err);
        }
        if (c.logged[0] != '\0') {
            // The first log text is shown only if there is one, since indexing an empty list is
            // undefined.
            EXPECT_TRUE(log.Has(c.logged)) << (log.Texts().empty() ? "" : log.Texts()[0]);
        }
        // "id" and "state" occur both in rows that succeed and in rows that fail, so the result is
        // tested along with the key. The source task has the year 2013; 2012 can only come from
        // the default.
        if (c.rc == 0 && strcmp(c.key, "start year") == 0) {
            EXPECT_EQ(t->startYear, 2012u);
        }
        if (c.rc == 0 && strcmp(c.key, "week") == 0) {
            EXPECT_STREQ(t->szWeek, "1111111");
        }
        if (c.rc == 0 && strcmp(c.key, "id") == 0) {
            EXPECT_EQ(t->id, 12);
        }
        if (c.rc == 0 && strcmp(c.key, "state") == 0) {
            EXPECT_EQ(t->state, 5) << "left as it was";
        }
    }
}

// A stored number outside its field's range fails the read and never reaches
// the task: the crontab line and the next trigger time are made from these.
TEST(SchedTaskHash, NumbersOutsideTheirFieldsAreRefused) {
    using Field = unsigned long DRAV_SCHED_TASK::*;
    // One number text for one key, and whether the field takes it. All the fields are unsigned
    // long, so a single pointer-to-member type reaches each of them.
    struct Row {
        const char *key;
        int index;  // in the key table
        Field field;
        const char *value;
        bool ok;
    };
    // Most keys come as a pair, the largest value taken and the one after it, such as hour 23 and
    // 24. The negative texts matter because strtoul accepts a minus sign and wraps the value
    // round; " -4" has the sign behind a blank, which a look at the first character would miss.
    // 18446744073709551616 is 2^64, one more than a 64-bit unsigned long holds.
    const Row rows[] = {
        {"run hour", 15, &DRAV_SCHED_TASK::runHour, "23", true},
        {"run hour", 15, &DRAV_SCHED_TASK::runHour, "24", false},
        {"run hour", 15, &DRAV_SCHED_TASK::runHour, "-1", false},
        {"run hour", 15, &DRAV_SCHED_TASK::runHour, " -4", false},
        {"run hour", 15, &DRAV_SCHED_TASK::runHour, "18446744073709551616", false},
        {"run min", 16, &DRAV_SCHED_TASK::runMin, "59", true},
        {"run min", 16, &DRAV_SCHED_TASK::runMin, "60", false},
        {"repeat hour", 17, &DRAV_SCHED_TASK::repeatHour, "23", true},
        {"repeat hour", 17, &DRAV_SCHED_TASK::repeatHour, "24", false},
        {"repeat hour", 17, &DRAV_SCHED_TASK::repeatHour, "-4", false},
        {"last work hour", 18, &DRAV_SCHED_TASK::lastWorkHour, "23", true},
        {"last work hour", 18, &DRAV_SCHED_TASK::lastWorkHour, "24", false},
        {"start month", 13, &DRAV_SCHED_TASK::startMonth, "12", true},
        {"start month", 13, &DRAV_SCHED_TASK::startMonth, "0", true},  // the default task's
        {"start month", 13, &DRAV_SCHED_TASK::startMonth, "13", false},
        {"start day", 14, &DRAV_SCHED_TASK::startDay, "31", true},
        {"start day", 14, &DRAV_SCHED_TASK::startDay, "0", true},
        {"start day", 14, &DRAV_SCHED_TASK::startDay, "32", false},
        {"start year", 12, &DRAV_SCHED_TASK::startYear, "9999", true},
        {"start year", 12, &DRAV_SCHED_TASK::startYear, "-2013", false},
        {"owner", 11, &DRAV_SCHED_TASK::owner, "4294967295", true},
        {"owner", 11, &DRAV_SCHED_TASK::owner, "-1", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.key) + "=" + r.value);
        Task src = FullTask();
        qlibc::SzHashPtr h = HashOf(src.get());
        ASSERT_GE(QLIBCSzHashSetValue(qlibc::InOut(h), r.key, r.value), 0);
        Task t = NewTask();
        // None of the accepted rows has the value 7, so for them it proves that the field was
        // written, and for the refused ones that it was not.
        t.get()->*r.field = 7;
        testsupport::LogCapture log;
        QLIBCErrSet(0);
        if (r.ok) {
            EXPECT_EQ(DRAVSchedTaskFromHash(t.get(), h.get()), 0);
            // The accepted texts are plain decimal numbers, so the standard conversion gives the
            // value to expect.
            EXPECT_EQ(t.get()->*r.field, std::stoul(r.value));
            continue;
        }
        EXPECT_EQ(DRAVSchedTaskFromHash(t.get(), h.get()), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BADTEXT);
        EXPECT_EQ(t.get()->*r.field, 7u) << "the field is left as it was";
        // The index ties the failure to the changed key; a read that stopped at another key would
        // return -1 just the same.
        log.ExpectHasAll(
            {".* parm_table\\[" + std::to_string(r.index) + "\\]\\.fnFromHashStr failed\\."});
    }
}

TEST(SchedTaskHash, DefaultsOfAbsentKeys) {
    qlibc::SzHashPtr h(QLIBCSzHashAlloc(512));
    // These ten are the keys whose removal makes the read fail in FromHashMutations. An empty text
    // is enough for "app", "app name", "action" and "cmd": the key has to be there, not to have
    // content.
    const char *const required[][2] = {{"id", "3"},      {"run hour", "1"}, {"run min", "2"},
                                       {"name", "n"},    {"app", ""},       {"app name", ""},
                                       {"action", ""},   {"cmd", ""},       {"state", "enabled"},
                                       {"type", "daily"}};
    for (const auto &kv : required)
        ASSERT_GE(QLIBCSzHashSetValue(qlibc::InOut(h), kv[0], kv[1]), 0);
    Task t = NewTask();
    ASSERT_EQ(DRAVSchedTaskFromHash(t.get(), h.get()), 0);
    // A task read without a start date starts on 2012-1-1.
    EXPECT_EQ(t->startYear, 2012u);
    EXPECT_EQ(t->startMonth, 1u);
    EXPECT_EQ(t->startDay, 1u);
    EXPECT_STREQ(t->szWeek, "1111111");
    EXPECT_STREQ(t->szEditDialog, "DRAV.WDK.TaskScheduler.EditDialog");
    // The flags do not share one default: an absent owner flag reads as 1, an absent same-time
    // flag as 0.
    EXPECT_EQ(t->bCanEditOwner, 1);
    EXPECT_EQ(t->bCanRunTaskSameTime, 0);
}

TEST(SchedTaskHash, CommandLongerThanTheFieldIsRefused) {
    // The temporary task lives to the end of this statement, which is long enough for HashOf to
    // read it.
    qlibc::SzHashPtr h = HashOf(FullTask().get());
    // One byte more than the longest command that the round trip accepts, 16383.
    std::string longCmd(16384, 'z');
    ASSERT_GE(QLIBCSzHashSetValue(qlibc::InOut(h), "cmd", Base64(longCmd).c_str()), 0);
    Task t = NewTask();
    EXPECT_EQ(DRAVSchedTaskFromHash(t.get(), h.get()), -1);
    // strnlen gives the full size when it finds no terminator, so the test stays inside the array
    // even if the refused read had filled it.
    EXPECT_LT(strnlen(t->szCmd, sizeof(t->szCmd)), sizeof(t->szCmd)) << "still terminated";
}

TEST(SchedTaskHash, ArgumentChecks) {
    testsupport::LogCapture log;
    Task t = NewTask();
    qlibc::SzHashPtr h(QLIBCSzHashAlloc(512));
    EXPECT_EQ(DRAVSchedTaskFromHash(t.get(), nullptr), -1);
    EXPECT_EQ(DRAVSchedTaskFromHash(nullptr, h.get()), -1);
    EXPECT_EQ(DRAVSchedTaskToHash(nullptr, t.get()), -1);
    // Two different faults: the line above passes no address at all, this one a valid address that
    // holds a null hash. Each has a log text of its own, looked for below.
    QLIBSZHASH *none = nullptr;
    EXPECT_EQ(DRAVSchedTaskToHash(&none, t.get()), -1);
    EXPECT_EQ(DRAVSchedTaskToHash(qlibc::InOut(h), nullptr), -1);
    // Read once after the five refused calls, so this is the last code that was set.
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    // The log quotes the failed condition, in some checks with NULL and in others with its
    // expansion, so the texts have to be spelled as each check logs them.
    for (const char *check : {"((void *)0) != pHash", "NULL != pTask", "((void *)0) != ppHash",
                              "((void *)0) != *ppHash"})
        EXPECT_TRUE(log.Has(schedtest::Invalid(check))) << check;
}
