// The error state and the two log-file operations.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "core/cxx/log.h"
#include "support/files.h"
#include "support/log_capture.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Two ways of setting the state are contrasted: QLIBCErrSetEx stores a code with a file and line,
// while QLIBCErrSet stores a code and resets the place to nullptr and 0.
TEST(ErrState, PlaceSurvivesSuccessAndErrSetClearsIt) {
    QLIBCErrSetEx(0x0900, "file_set_key_value.c", 42);
    // A later success (a call that records nothing) leaves the failure in place.
    ASSERT_EQ(QLIBCErrLogSet("/tmp/ok.log", "line"), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
    EXPECT_STREQ(QLIBCErrGetFile(), "file_set_key_value.c");
    EXPECT_EQ(QLIBCErrGetLine(), 42);

    QLIBCErrSet(0x2000);
    EXPECT_EQ(QLIBCErrGet(), 0x2000);
    EXPECT_EQ(QLIBCErrGetFile(), nullptr);
    EXPECT_EQ(QLIBCErrGetLine(), 0);

    // Zero is stored like other codes even when a place comes with it, so 0x2000 does not linger.
    QLIBCErrSetEx(0, "any.c", 1);
    EXPECT_EQ(QLIBCErrGet(), 0);
}

TEST(ErrState, FailuresRecordTheirOwnModuleAndLine) {
    testsupport::LogCapture log;
    ASSERT_EQ(QLIBCErrLogSet(nullptr, "x"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_STREQ(QLIBCErrGetFile(), "err_log_set.cpp");
    // Checking only for a positive line lets err_log_set.cpp be edited without breaking this test.
    EXPECT_GT(QLIBCErrGetLine(), 0);
}

TEST(ErrLog, SetWritesTextLiterallyAndAppends) {
    // The percent sequences must reach the file untouched; used as a printf format, %s, %d and %n
    // would read arguments that were not passed.
    ASSERT_EQ(QLIBCErrLogSet("/tmp/a.log", "100% %s %d %n"), 0);  // created when missing
    // Each call ends its text with a newline, so empty text adds a blank line, seen as the doubled
    // \n in the expected content.
    ASSERT_EQ(QLIBCErrLogSet("/tmp/a.log", ""), 0);
    ASSERT_EQ(QLIBCErrLogSet("/tmp/a.log", "tab\there"), 0);
    EXPECT_EQ(ReadFile("/tmp/a.log"), "100% %s %d %n\n\ntab\there\n");
}

TEST(ErrLog, SetFailures) {
    testsupport::MakeDirs("/tmp/adir");
    struct Case {
        const char *path;
        const char *text;
        int code;
    } cases[] = {
        {"/tmp/adir", "x", QLIBC_E_OPEN},  {"/tmp/missing/dir/x.log", "x", QLIBC_E_OPEN},
        {nullptr, "x", QLIBC_E_PARAM},     {"/tmp/x.log", nullptr, QLIBC_E_PARAM},
        {"/dev/full", "x", QLIBC_E_WRITE},  // the write fails: never reported as success
    };
    for (const auto &c : cases) {
        // Resetting the code for each row keeps one left by the previous row from satisfying the
        // check.
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCErrLogSet(c.path, c.text), -1) << (c.path ? c.path : "NULL");
        EXPECT_EQ(QLIBCErrGet(), c.code) << (c.path ? c.path : "NULL");
    }
    // Null text has to be rejected before the file is opened, or an empty file would be left
    // behind.
    EXPECT_FALSE(Exists("/tmp/x.log"));
}

TEST(ErrLog, ClearEmptiesOrCreatesAndIgnoresNull) {
    WriteFile("/tmp/full.log", std::string(5000, 'x'), 0640);
    QLIBCErrLogClear("/tmp/full.log");
    EXPECT_EQ(ReadFile("/tmp/full.log"), "");
    struct stat st;
    ASSERT_EQ(stat("/tmp/full.log", &st), 0);
    // Clearing must keep the existing permissions; the 0777 mask drops the file type bits that
    // st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    QLIBCErrLogClear("/tmp/new.log");
    EXPECT_TRUE(Exists("/tmp/new.log"));
    EXPECT_EQ(ReadFile("/tmp/new.log"), "");

    // A nonzero marker shows that neither the null path nor the missing folder touches the error
    // state.
    QLIBCErrSet(0x1234);
    QLIBCErrLogClear(nullptr);
    QLIBCErrLogClear("/tmp/no/such/dir.log");  // silent
    EXPECT_EQ(QLIBCErrGet(), 0x1234);
}

TEST(ErrCheck, ParameterCheckLogsTheSystemsTextAndRecordsPlace) {
    testsupport::LogCapture log;
    const char *szPath = nullptr;
    // The check must stay on the very next line, because its own line number is expected in both
    // the log text and the error state.
    int line = __LINE__ + 1;
    bool ok = QLIBC_CHECK_ARG(nullptr != szPath, "((void *)0) != szPath");
    EXPECT_FALSE(ok);
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_EQ(log.Texts()[0], "err_test.cpp:" + std::to_string(line) +
                                  " Invaild Argument (((void *)0) != szPath)=[0]");
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_STREQ(QLIBCErrGetFile(), "err_test.cpp");
    EXPECT_EQ(QLIBCErrGetLine(), line);

    log.Clear();
    EXPECT_TRUE(QLIBC_CHECK_ARG(1 == 1, "1 == 1"));
    EXPECT_TRUE(log.Texts().empty());
}

namespace {
// A default argument is evaluated at the call site, so the recorded line is the caller's, not one
// in this helper.
int FailOnCallersBehalf(std::source_location where = std::source_location::current()) {
    qlibc::ErrAt(QLIBC_E_READ, where);
    return -1;
}
int FailHere() {
    return QLIBC_FAIL(QLIBC_E_WRITE);
}
}  // namespace

TEST(ErrState, OneLineFailuresAndHelpersRecordTheRightPlace) {
    EXPECT_EQ(FailHere(), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_WRITE);
    EXPECT_STREQ(QLIBCErrGetFile(), "err_test.cpp");

    int line = __LINE__ + 1;
    EXPECT_EQ(FailOnCallersBehalf(), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_READ);
    EXPECT_STREQ(QLIBCErrGetFile(), "err_test.cpp");  // no folders, as the macros record it
    EXPECT_EQ(QLIBCErrGetLine(), line);
}

namespace {
void LogOnCallersBehalf(const char *szWhat,
                        std::source_location where = std::source_location::current()) {
    // %m expands to the text for the current errno, so errno must survive from the caller until
    // formatting; %d%% with 50 gives "50%".
    qlibc::LogAt(where, LOG_ERR, "%s failed: %d%% done, %m", szWhat, 50);
}
}  // namespace

TEST(ErrLogAt, LogsTheCallersPlaceThenTheTextWithItsErrno) {
    testsupport::LogCapture log;
    // The offset is 2 because the errno assignment, kept next to the call so that nothing
    // overwrites it, sits in between.
    int line = __LINE__ + 2;
    errno = ENOENT;
    LogOnCallersBehalf("copy");
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_EQ(log.Texts()[0], "err_test.cpp:" + std::to_string(line) + " copy failed: 50% done, " +
                                  strerror(ENOENT));
}
