/*
 * Drives qlibc::FirstLine and qlibc::FirstNumber with small files the tests write under one
 * directory in /tmp. Each table row becomes a test of its own: its name serves as test name and
 * file name, its content is written unless it is null, and the result is compared with the row.
 * The outputs and errno hold leftovers before each table call. So the rows show that FirstLine
 * clears its line when it finds none, while FirstNumber leaves the old value alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "core/cxx/small_file.h"
#include "support/files.h"

namespace {

constexpr char kSmallFileDir[] = "/tmp/small_file";

// One file as the kernel or a program leaves it, and what FirstLine makes of it.
struct LineCase {
    const char *name;
    const char *content;  // nullptr: no file there
    size_t contentSize;
    size_t max;
    qlibc::FirstLineIs is;
    std::string line;
    int error;  // errno after a kNone or kNoFile
};

std::string MakeSmallFile(const LineCase &c) {
    testsupport::MakeDirs(kSmallFileDir);
    const std::string path = std::string(kSmallFileDir) + "/" + c.name;
    // The size is passed along because a string built from the pointer alone would end at the NUL
    // inside a_nul_kept.
    if (c.content != nullptr) testsupport::WriteFile(path, std::string(c.content, c.contentSize));
    return path;
}

// Fills two fields, content and contentSize. The size comes from the literal's array type, so NULs
// inside count and only the closing one is taken off: "ab\0cd\n" gives 6. A pointer in place of a
// literal would give the pointer's size.
#define CONTENT(text) text, sizeof(text) - 1

// The bound counts the bytes of the line without its end: with max 4, "0123\n" fits whole and
// "0123456789" is cut to "0123". An empty file is kNone, but a lone line end is an empty line that
// was read.
const LineCase kLineCases[] = {
    {"missing", nullptr, 0, 64, qlibc::FirstLineIs::kNoFile, "", ENOENT},
    {"empty", CONTENT(""), 64, qlibc::FirstLineIs::kNone, "", 0},
    {"only_a_line_end", CONTENT("\n"), 64, qlibc::FirstLineIs::kRead, "", 0},
    {"one_line", CONTENT("running\n"), 64, qlibc::FirstLineIs::kRead, "running", 0},
    {"no_line_end", CONTENT("clean"), 64, qlibc::FirstLineIs::kRead, "clean", 0},
    {"crlf", CONTENT("ssp\r\nsata\n"), 64, qlibc::FirstLineIs::kRead, "ssp", 0},
    {"only_the_first", CONTENT("1/10\n2/10\n"), 64, qlibc::FirstLineIs::kRead, "1/10", 0},
    {"overlong_cut", CONTENT("0123456789\n"), 4, qlibc::FirstLineIs::kRead, "0123", 0},
    {"exactly_the_bound", CONTENT("0123\nnext"), 4, qlibc::FirstLineIs::kRead, "0123", 0},
    {"one_byte", CONTENT("1\n"), 1, qlibc::FirstLineIs::kRead, "1", 0},
    {"a_nul_kept", CONTENT("ab\0cd\n"), 64, qlibc::FirstLineIs::kRead, std::string("ab\0cd", 5), 0},
};

void PrintTo(const LineCase &c, std::ostream *os) {
    *os << c.name;
}

class FirstLineOf : public testing::TestWithParam<LineCase> {};

TEST_P(FirstLineOf, TheFileAsItStands) {
    const LineCase &c = GetParam();
    const std::string path = MakeSmallFile(c);
    std::string line = "left over";
    // The empty row expects errno 0, so this EINVAL must be replaced even though no system call
    // fails there.
    errno = EINVAL;
    EXPECT_EQ(qlibc::FirstLine(path.c_str(), &line, c.max), c.is);
    EXPECT_EQ(line, c.line);
    if (c.is != qlibc::FirstLineIs::kRead) {
        EXPECT_EQ(errno, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FirstLineOf, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase> &info) {
                             return std::string(info.param.name);
                         });

// A directory opens but does not read: no line, and the read's errno.
TEST(FirstLine, AFileThatDoesNotReadGivesNoLine) {
    testsupport::MakeDirs(std::string(kSmallFileDir) + "/dir");
    std::string line = "left over";
    EXPECT_EQ(qlibc::FirstLine((std::string(kSmallFileDir) + "/dir").c_str(), &line),
              qlibc::FirstLineIs::kNone);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(line, "");
}

struct NumberCase {
    const char *name;
    const char *content;  // nullptr: no file there
    int base;
    bool read;
    long long value;  // 77, the value before, where none is read
    int error;
};

// Only the first line counts, and text after the number is ignored. Twenty nines exceed the
// largest long long, 9223372036854775807, and are refused with errno 0, not ERANGE.
const NumberCase kNumberCases[] = {
    {"missing", nullptr, 10, false, 77, ENOENT},
    {"empty", "", 10, false, 77, 0},
    {"plain", "4\n", 10, true, 4, 0},
    {"blanks_and_a_sign", "  -12 ports\n", 10, true, -12, 0},
    {"hex", "0x5000c500a1b2c3d4\n", 16, true, 0x5000c500a1b2c3d4LL, 0},
    {"words_first", "none\n", 10, false, 77, 0},
    {"on_the_second_line", "\n5\n", 10, false, 77, 0},
    {"beyond_long_long", "99999999999999999999\n", 10, false, 77, 0},
};

void PrintTo(const NumberCase &c, std::ostream *os) {
    *os << c.name;
}

class FirstNumberOf : public testing::TestWithParam<NumberCase> {};

TEST_P(FirstNumberOf, TheFileAsItStands) {
    const NumberCase &c = GetParam();
    testsupport::MakeDirs(kSmallFileDir);
    const std::string path = std::string(kSmallFileDir) + "/" + c.name;
    if (c.content != nullptr) testsupport::WriteFile(path, c.content);
    long long value = 77;
    errno = EINVAL;
    EXPECT_EQ(qlibc::FirstNumber(path.c_str(), &value, c.base), c.read);
    EXPECT_EQ(value, c.value);
    if (!c.read) {
        EXPECT_EQ(errno, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FirstNumberOf, testing::ValuesIn(kNumberCases),
                         [](const testing::TestParamInfo<NumberCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
