// The checks that keep a caller's name a name.
#include <gtest/gtest.h>

#include <string>

#include "core/cxx/names.h"
#include "core/qlibc.h"
#include "support/log_capture.h"

// Runs tables of good and bad names through the checks that decide whether a caller's text may
// serve as a device, a tool operand, a glob pattern or a path component. The device checks and the
// operand check also report through the shared error number, so it is zeroed before a call whose
// code is then compared. The glob and path tests look at return values alone.
TEST(Names, DeviceNamesAndPathsStayInDev) {
    struct {
        const char *in;
        const char *path;  // nullptr: refused
    } const rows[] = {
        {"sda", "/dev/sda"},
        {"/dev/sda3", "/dev/sda3"},
        {"/dev/mapper/vg1-volume_1", "/dev/mapper/vg1-volume_1"},
        {"--version", "/dev/--version"},  // a path now, never an option
        {"*", "/dev/*"},
        {"../../etc/passwd", nullptr},
        {"x/../../y", nullptr},
        {"/dev/../etc/passwd", nullptr},
        {"/dev/mapper/../../etc", nullptr},
        {"/dev/./sda", nullptr},
        {"/dev/", nullptr},
        {"/dev/sda/", nullptr},
        {"/dev//sda", nullptr},
        {"..", nullptr},
        {".", nullptr},
        {"", nullptr},
        {"sda\n--version", nullptr},
        {"/etc/passwd", nullptr},
    };
    // The capture opens before the loop because the log search after it looks for a refusal made
    // by one of the rows.
    testsupport::LogCapture log;
    for (const auto &row : rows) {
        QLIBCErrSet(0);
        std::string path = "untouched";
        bool ok = qlibc::names::DevPath(row.in, &path);
        EXPECT_EQ(ok, row.path != nullptr) << row.in;
        // A refused name must leave the output string as it was, so the marker text has to
        // survive.
        EXPECT_EQ(path, row.path != nullptr ? row.path : "untouched") << row.in;
        EXPECT_EQ(QLIBCErrGet(), ok ? 0 : QLIBC_E_PARAM) << row.in;
        // A device operand must be the path itself: a bare name is refused too.
        QLIBCErrSet(0);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. "sda" passes DevPath but lacks the prefix, so it is no operand; "/dev/sda3"
        // is both.
        bool operand = ok && std::string(row.in).rfind("/dev/", 0) == 0;
        EXPECT_EQ(qlibc::names::IsDevPath(row.in), operand) << row.in;
        EXPECT_EQ(QLIBCErrGet(), operand ? 0 : QLIBC_E_PARAM) << row.in;
    }
    // With both pointers null, the refusal has to come before anything is stored through the
    // output.
    EXPECT_FALSE(qlibc::names::DevPath(nullptr, nullptr));
    EXPECT_FALSE(qlibc::names::IsDevPath(nullptr));
    // The refusal is logged where it was asked for, the name made visible.
    EXPECT_TRUE(log.Has("names_test\\.cpp:[0-9]+ device name refused: \\[sda\\?--version\\]"));

    for (const char *name : {"sda", "md2", "--version", "*"})
        EXPECT_TRUE(qlibc::names::IsDevName(name)) << name;
    // "/dev/sda" is refused here though DevPath takes it: this check wants a single name with no
    // slash.
    for (const char *name : {"", ".", "..", "a/b", "/dev/sda", "a\nb"})
        EXPECT_FALSE(qlibc::names::IsDevName(name)) << name;
    EXPECT_FALSE(qlibc::names::IsDevName(nullptr));
}

TEST(Names, OperandsOfToolsWithoutAnEndOfOptions) {
    // A dash counts only in first place, so "a-b" passes while "-" alone does not.
    for (const char *name : {"vg1", "/dev/md2", "a-b", "*"}) {
        QLIBCErrSet(0);
        EXPECT_TRUE(qlibc::names::IsOperand(name)) << name;
        EXPECT_EQ(QLIBCErrGet(), 0) << name;
    }
    for (const char *name : {"-rf", "--version", "-", ""}) {
        QLIBCErrSet(0);
        EXPECT_FALSE(qlibc::names::IsOperand(name)) << name;
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM) << name;
    }
    EXPECT_FALSE(qlibc::names::IsOperand(nullptr));
}

TEST(Names, GlobPatternsMatchTheNameAlone) {
    EXPECT_EQ(qlibc::names::GlobEscape("sda"), "sda");
    EXPECT_EQ(qlibc::names::GlobEscape("*"), "\\*");
    // Unescaped, the input is sd?[a]\b and the result sd\?\[a]\\b. The closing bracket stays bare,
    // since it has no special meaning once the opening one is escaped.
    EXPECT_EQ(qlibc::names::GlobEscape("sd?[a]\\b"), "sd\\?\\[a]\\\\b");
    EXPECT_EQ(qlibc::names::GlobEscape(""), "");
}

TEST(Names, ComponentsAndThePartsOfAPath) {
    struct {
        const char *what;
        const char *in;
        bool component;
        bool plain;      // PartsArePlain with nothing else allowed
        bool withEmpty;  // {.empty = true}
        bool withDot;    // {.dot = true}
        bool withBoth;   // {.empty = true, .dot = true}: only ".." refused
    } const rows[] = {
        {"a name", "sda", true, true, true, true, true},
        {"a dotted name", "..a", true, true, true, true, true},
        {"an empty name", "", false, false, true, false, true},
        {"dot", ".", false, false, false, true, true},
        {"dot dot", "..", false, false, false, false, false},
        {"a relative path", "a/b", false, true, true, true, true},
        {"a leading slash", "/a/b", false, false, true, false, true},
        {"a doubled slash", "a//b", false, false, true, false, true},
        {"a trailing slash", "a/b/", false, false, true, false, true},
        {"a dot part", "a/./b", false, false, false, true, true},
        {"a dot-dot part", "a/../b", false, false, false, false, false},
        {"a dot-dot end", "/a/..", false, false, false, false, false},
        {"a newline is a name's byte", "a\nb", true, true, true, true, true},
    };
    // Parts are what lies between slashes, so "/a/b" gives an empty part, "a" and "b", and passes
    // only where empty is allowed. Unlike IsDevName, these checks let a newline through.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(qlibc::names::IsComponent(row.in), row.component);
        EXPECT_EQ(qlibc::names::PartsArePlain(row.in), row.plain);
        EXPECT_EQ(qlibc::names::PartsArePlain(row.in, {.empty = true}), row.withEmpty);
        EXPECT_EQ(qlibc::names::PartsArePlain(row.in, {.dot = true}), row.withDot);
        EXPECT_EQ(qlibc::names::PartsArePlain(row.in, {.empty = true, .dot = true}), row.withBoth);
    }
}
