// Readers of configuration files: which lines count, how keys and values are cut
// and trimmed, how lines are matched, and the codes of their failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/file.h"
#include "core/qlibc.h"
#include "support/files.h"
#include "support/log_capture.h"

using testsupport::WriteFile;

namespace {

constexpr const char *kConf = "/tmp/read.conf";

const char *const kContent =
    "# comment=1\n"
    ";semi=2\n"
    "plain=value\n"
    " spaced  =  \"quoted value\"  \n"
    "\"qkey\"=x\n"
    "eq=a=b=c\n"
    "empty=\n"
    "blank=   \n"
    "dq=\"\"\n"
    "dup=1\n"
    "dup=22\n"
    "Case=upper\n"
    " #hash=kept\n"
    "nine=123456789\n"
    "crlf=v\r\n"
    "bare\n"
    "==lead=x\n"
    "last=no newline";

struct KeyCase {
    const char *key;
    int cb;
    int flags;
    int result;
    const char *value;  // expected in the buffer when result > 0
    int err;            // expected code when result <= 0
};

TEST(FileGetKeyValue, CutsTrimsAndMatchesKeys) {
    WriteFile(kConf, kContent);
    const std::vector<KeyCase> cases = {
        {"plain", 64, 0, 6, "value", 0},
        {"spaced", 64, 0, 13, "quoted value", 0},
        {"qkey", 64, 0, 2, "x", 0},
        {"eq", 64, 0, 6, "a=b=c", 0},
        {"empty", 64, 0, 0, nullptr, QLIBC_E_NOTFOUND},
        {"blank", 64, 0, 0, nullptr, QLIBC_E_NOTFOUND},
        {"dq", 64, 0, 1, "", 0},
        {"dup", 64, 0, 2, "1", 0},
        {"dup", 64, 1, 3, "22", 0},
        {"case", 64, 0, 0, nullptr, QLIBC_E_NOTFOUND},
        {"Case", 64, 0, 6, "upper", 0},
        {"comment", 64, 0, 0, nullptr, QLIBC_E_NOTFOUND},
        {"# comment", 64, 0, 0, nullptr, QLIBC_E_NOTFOUND},
        {"semi", 64, 0, 0, nullptr, QLIBC_E_NOTFOUND},
        {"#hash", 64, 0, 5, "kept", 0},
        {"nine", 9, 0, -1, nullptr, QLIBC_E_BUFFER},
        {"nine", 10, 0, 10, "123456789", 0},
        {"crlf", 64, 0, 2, "v", 0},
        {"bare", 64, 0, 0, nullptr, QLIBC_E_NOTFOUND},
        {"lead", 64, 0, 2, "x", 0},
        {"last", 64, 0, 11, "no newline", 0},
        {"absent", 64, 0, 0, nullptr, QLIBC_E_NOTFOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " flags " + std::to_string(c.flags));
        char buf[64];
        memset(buf, '@', sizeof(buf));
        buf[sizeof(buf) - 1] = '\0';
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileGetKeyValue(kConf, c.key, buf, c.cb, c.flags), c.result);
        if (c.result > 0) {
            EXPECT_STREQ(buf, c.value);
        } else {
            EXPECT_EQ(QLIBCErrGet(), c.err);
            EXPECT_EQ(buf[0], '@') << "a failed read leaves the buffer alone";
        }
    }
    // The room a value needs, without a buffer.
    EXPECT_EQ(QLIBCFileGetKeyValue(kConf, "nine", nullptr, 0, 0), 10);
}

TEST(FileGetKeyValue, RefusesBadArgumentsAndMissingFiles) {
    WriteFile(kConf, kContent);
    char buf[16];
    struct Row {
        const char *file;
        const char *key;
        char *buf;
        int cb;
        int flags;
        int err;
    };
    for (const Row &r : std::vector<Row>{{nullptr, "plain", buf, 16, 0, QLIBC_E_PARAM},
                                         {kConf, nullptr, buf, 16, 0, QLIBC_E_PARAM},
                                         {kConf, "plain", nullptr, 16, 0, QLIBC_E_PARAM},
                                         {kConf, "plain", buf, 16, -1, QLIBC_E_PARAM},
                                         {"/tmp/missing.conf", "plain", buf, 16, 0, QLIBC_E_OPEN},
                                         {"/tmp", "plain", buf, 16, 0, QLIBC_E_READ}}) {
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileGetKeyValue(r.file, r.key, r.buf, r.cb, r.flags), -1);
        EXPECT_EQ(QLIBCErrGet(), r.err);
    }
    char line[16];
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileGetLine("/tmp/missing.conf", "x", line, sizeof(line), 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
}

TEST(FileCheckKeyValue, ComparesCaselesslyWithDefault) {
    WriteFile(kConf, std::string(kContent) + "\nhuge=" + std::string(600, 'y') + "\n");
    testsupport::LogCapture log;
    EXPECT_EQ(QLIBCFileCheckKeyValue(kConf, "Case", "UPPER", 7), 1);
    EXPECT_EQ(QLIBCFileCheckKeyValue(kConf, "Case", "upp", 7), 0);
    EXPECT_EQ(QLIBCFileCheckKeyValue(kConf, "absent", "x", 7), 7);
    EXPECT_EQ(QLIBCFileCheckKeyValue(kConf, "empty", "x", 5), 5);
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_EQ(QLIBCFileCheckKeyValue(kConf, "huge", "y", 7), 0);
    EXPECT_TRUE(
        log.Has("file_check_key_value.cpp:[0-9]+ QLIBCFileGetKeyValue\\(huge\\) failed "
                "\\[0x0100 file_get_key_value.cpp:[0-9]+\\]"));
    EXPECT_EQ(QLIBCFileCheckKeyValue("/tmp/missing.conf", "Case", "upper", 7), 0);
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileCheckKeyValue(kConf, nullptr, "x", 7), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

TEST(FileLineMatch, PrefixSuffixAnywhereAndComments) {
    struct Row {
        const char *line;
        const char *pattern;
        int flags;
        int match;
    };
    for (const Row &r : std::vector<Row>{
             {"hello world\n", "lo w", 0, 1},
             {"hello world\n", "hello", 0x2, 1},
             {"hello world\n", "world", 0x2, 0},
             {"hello world\n", "world", 0x4, 1},
             {"hello world", "world", 0x4, 1},
             {"hello world\n", "hello", 0x4, 0},
             {"ld\n", "world", 0x4, 0},
             {"hello world\n", "hello", 0x6, 1},  // 0x2 wins over 0x4
             {"#hello\n", "hello", 0, 0},
             {";hello\n", ";", 0x2, 0},
             {" #hello\n", "#hello", 0, 1},
             {"Hello\n", "hello", 0, 0},
             {"Hello World\n", "hello", 0x402, 1},
             {"gr\xc3\xbc\xc3\x9f"
              "e stra\xc3\x9f"
              "e\n",
              "STRA\xc3\x9f"
              "E",
              0x404, 1},
             {"\xc3\xa9t\xc3\xa9\n", "\xc3\x89T\xc3\x89", 0x400, 1},
             {"#Hello\n", "hello", 0x400, 0},
             // A line that grows when upper-cased ("\xc5\x89" becomes three bytes) cannot match.
             {"\xc5\x89 x\n", "X", 0x400, 0},
         }) {
        SCOPED_TRACE(std::string(r.line) + "|" + r.pattern + "|" + std::to_string(r.flags));
        EXPECT_EQ(QLIBCFileLineMatch(r.line, r.pattern, r.flags), r.match);
    }
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileLineMatch("x", "x", -1), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

TEST(FileLineKeyMatch, ComparesTrimmedKeyAndCutsTheLine) {
    char line[] = "  \"key\" = value=more\n";
    EXPECT_EQ(QLIBCFileLineKeyMatch(line, "key"), 1);
    EXPECT_STREQ(line, "  \"key\" ");
    char bare[] = "key\n";
    EXPECT_EQ(QLIBCFileLineKeyMatch(bare, "key"), 1);
    char comment[] = "#key=1\n";
    EXPECT_EQ(QLIBCFileLineKeyMatch(comment, "#key"), 0);
    char other[] = "Key=1\n";
    EXPECT_EQ(QLIBCFileLineKeyMatch(other, "key"), 0);
    char only[] = "===";  // no field at all: not even the empty key matches
    EXPECT_EQ(QLIBCFileLineKeyMatch(only, ""), 0);
}

TEST(FileGetLine, FirstOrLastMatchWithoutNewline) {
    WriteFile(kConf, "# port=1\n  port = 21\nname=x\nport=22\nend");
    struct Row {
        const char *pattern;
        int cb;
        int flags;
        int result;
        const char *line;
        int err;
    };
    for (const Row &r : std::vector<Row>{
             {"port", 64, 0, 12, "  port = 21", 0},
             {"port", 64, 0x1, 8, "port=22", 0},
             {"port", 64, 0x2, 8, "port=22", 0},
             {"22", 64, 0x4, 8, "port=22", 0},
             {"end", 64, 0x4, 4, "end", 0},
             {"port", 12, 0, 12, "  port = 21", 0},
             {"port", 11, 0, -1, nullptr, QLIBC_E_BUFFER},
             {"nothing", 64, 0, 0, nullptr, QLIBC_E_NOTFOUND},
             {"# port", 64, 0, 0, nullptr, QLIBC_E_NOTFOUND},
         }) {
        SCOPED_TRACE(std::string(r.pattern) + "|" + std::to_string(r.flags));
        char buf[64] = "untouched";
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileGetLine(kConf, r.pattern, buf, r.cb, r.flags), r.result);
        if (r.result > 0)
            EXPECT_STREQ(buf, r.line);
        else
            EXPECT_EQ(QLIBCErrGet(), r.err);
    }
    char buf[8];
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileGetLine(kConf, "port", buf, 0, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

// A whole file through one descriptor: every byte, the file's status, and the codes
// of what does not open or cannot be read.
TEST(FileReadWhole, EveryByteOrTheCodeOfTheFault) {
    using qlibc::file::ReadWhole;
    const std::string bytes("a\0b\nno newline", 15);
    WriteFile("/tmp/whole", bytes);
    ASSERT_EQ(chmod("/tmp/whole", 0640), 0);
    (void)unlink("/tmp/whole.link");
    (void)rmdir("/tmp/whole.dir");
    ASSERT_EQ(symlink("/tmp/whole", "/tmp/whole.link"), 0);
    ASSERT_EQ(mkdir("/tmp/whole.dir", 0755), 0);
    struct Row {
        const char *path;
        qlibc::file::WholeFrom from;
        int code, err;
        std::string content;
    };
    const Row rows[] = {
        {"/tmp/whole", {}, 0, 0, bytes},
        {"/tmp/whole.link", {}, 0, 0, bytes},
        {"/tmp/whole.link", {.noLink = true}, QLIBC_E_OPEN, ELOOP, ""},
        {"/tmp/whole.missing", {}, QLIBC_E_OPEN, ENOENT, ""},
        {"/tmp/whole.dir", {}, QLIBC_E_READ, EISDIR, ""},
        {"/tmp/whole.dir", {.regularOnly = true}, QLIBC_E_OPEN, EINVAL, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.path) + (r.from.noLink ? " no link" : "") +
                     (r.from.regularOnly ? " regular only" : ""));
        std::string out = "earlier";
        struct stat st = {};
        errno = 0;
        EXPECT_EQ(ReadWhole(r.path, &out, r.from, &st), r.code);
        EXPECT_EQ(out, r.content);
        if (r.code != 0) {
            EXPECT_EQ(errno, r.err);
            continue;
        }
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

}  // namespace
