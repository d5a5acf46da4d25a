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

// Runs the readers over small files and the line matchers over plain strings, mostly through
// tables of input, flags and expected outcome. For the calls that fetch a value or a line, a
// positive result is the length with the closing NUL, 0 means nothing was found and -1 a failure,
// and the code in QLIBCErrGet tells the reasons apart. The tests clear that code before a call
// whose code they check. Each test that reads a file writes it first, so their order does not
// matter.
constexpr const char *kConf = "/tmp/read.conf";

// Each line or pair of lines stands for one parsing rule. The last has no newline, so a test that
// appends to this text must end that line first.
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

// The defaults describe a key that is not found: such a row names only the key, the buffer size
// and the code. The size cb is what the call is told and may be smaller than the real buffer.
struct KeyCase {
    const char *key;
    int cb;
    int flags = 0;
    int result = 0;
    const char *value = nullptr;  // expected in the buffer when result > 0
    int err = 0;                  // expected code when result <= 0
};

TEST(FileGetKeyValue, CutsTrimsAndMatchesKeys) {
    WriteFile(kConf, kContent);
    // A value that is empty or blank counts as not found, but a quoted empty one is found with
    // result 1, just the NUL. The key ends at the first '=' after any leading ones, so eq gives
    // a=b=c and ==lead=x gives lead. Flag 1 takes the last of several lines. The nine digits of
    // nine need 10 bytes, so a size of 9 fails.
    const std::vector<KeyCase> cases = {
        {.key = "plain", .cb = 64, .result = 6, .value = "value"},
        {.key = "spaced", .cb = 64, .result = 13, .value = "quoted value"},
        {.key = "qkey", .cb = 64, .result = 2, .value = "x"},
        {.key = "eq", .cb = 64, .result = 6, .value = "a=b=c"},
        {.key = "empty", .cb = 64, .err = QLIBC_E_NOTFOUND},
        {.key = "blank", .cb = 64, .err = QLIBC_E_NOTFOUND},
        {.key = "dq", .cb = 64, .result = 1, .value = ""},
        {.key = "dup", .cb = 64, .result = 2, .value = "1"},
        {.key = "dup", .cb = 64, .flags = 1, .result = 3, .value = "22"},
        {.key = "case", .cb = 64, .err = QLIBC_E_NOTFOUND},
        {.key = "Case", .cb = 64, .result = 6, .value = "upper"},
        {.key = "comment", .cb = 64, .err = QLIBC_E_NOTFOUND},
        {.key = "# comment", .cb = 64, .err = QLIBC_E_NOTFOUND},
        {.key = "semi", .cb = 64, .err = QLIBC_E_NOTFOUND},
        {.key = "#hash", .cb = 64, .result = 5, .value = "kept"},
        {.key = "nine", .cb = 9, .result = -1, .err = QLIBC_E_BUFFER},
        {.key = "nine", .cb = 10, .result = 10, .value = "123456789"},
        {.key = "crlf", .cb = 64, .result = 2, .value = "v"},
        {.key = "bare", .cb = 64, .err = QLIBC_E_NOTFOUND},
        {.key = "lead", .cb = 64, .result = 2, .value = "x"},
        {.key = "last", .cb = 64, .result = 11, .value = "no newline"},
        {.key = "absent", .cb = 64, .err = QLIBC_E_NOTFOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " flags " + std::to_string(c.flags));
        char buf[64];
        // The fill shows whether a failed call wrote anything, and the NUL in the last byte keeps
        // the string comparison inside the array.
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
        const char *file = nullptr;
        const char *key = nullptr;
        char *buf = nullptr;
        int cb;
        int flags = 0;
        int err;
    };
    // The parameter rows each leave out one pointer, which then stays null, or pass negative
    // flags. A directory does open and fails only when read, so it gives the read code and not the
    // open one.
    for (const Row &r : std::vector<Row>{
             {.key = "plain", .buf = buf, .cb = 16, .err = QLIBC_E_PARAM},
             {.file = kConf, .buf = buf, .cb = 16, .err = QLIBC_E_PARAM},
             {.file = kConf, .key = "plain", .cb = 16, .err = QLIBC_E_PARAM},
             {.file = kConf,
             .key = "plain",
             .buf = buf,
             .cb = 16,
             .flags = -1,
             .err = QLIBC_E_PARAM},
             {.file = "/tmp/missing.conf",
             .key = "plain",
             .buf = buf,
             .cb = 16,
             .err = QLIBC_E_OPEN},
             {.file = "/tmp", .key = "plain", .buf = buf, .cb = 16, .err = QLIBC_E_READ}}) {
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
    // The newline before huge ends the last line of the shared text; without it huge would become
    // part of the value of last.
    WriteFile(kConf, std::string(kContent) + "\nhuge=" + std::string(600, 'y') + "\n");
    testsupport::LogCapture log;
    EXPECT_EQ(QLIBCFileCheckKeyValue(kConf, "Case", "UPPER", 7), 1);
    // The whole value has to match, not just its beginning.
    EXPECT_EQ(QLIBCFileCheckKeyValue(kConf, "Case", "upp", 7), 0);
    EXPECT_EQ(QLIBCFileCheckKeyValue(kConf, "absent", "x", 7), 7);
    // An empty value yields the default just as an absent key does.
    EXPECT_EQ(QLIBCFileCheckKeyValue(kConf, "empty", "x", 5), 5);
    // Checked before the next call, which does log: a mismatch or a missing key is no failure and
    // stays silent.
    EXPECT_TRUE(log.Texts().empty());
    // A value too long for the inner read gives 0, not the default 7, so the caller sees a
    // mismatch; only the log tells of the failure.
    EXPECT_EQ(QLIBCFileCheckKeyValue(kConf, "huge", "y", 7), 0);
    EXPECT_TRUE(
        log.Has("file_check_key_value.cpp:[0-9]+ QLIBCFileGetKeyValue\\(huge\\) failed "
                "\\[0x0100 file_get_key_value.cpp:[0-9]+\\]"));
    EXPECT_EQ(QLIBCFileCheckKeyValue("/tmp/missing.conf", "Case", "upper", 7), 0);
    QLIBCErrSet(0);
    // The 0 looks like a plain mismatch here, so the error code is what shows the refusal.
    EXPECT_EQ(QLIBCFileCheckKeyValue(kConf, nullptr, "x", 7), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

TEST(FileLineMatch, PrefixSuffixAnywhereAndComments) {
    struct Row {
        const char *line;
        const char *pattern;
        // Without a position flag the pattern may stand anywhere; 0x2 asks for the start of the
        // line, 0x4 for its end before the newline, and 0x400 ignores case.
        int flags;
        int match;
    };
    // Lines with '#' or ';' in the first column do not match, even when the pattern is that sign;
    // after a blank the sign is ordinary text. The UTF-8 literals are split after \x9f because a
    // hex escape takes in every hex digit that follows, and the next letter, e or E, is one.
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
    // A writable array, because the call cuts the line at its '='. Blanks and quotes are ignored
    // for the comparison but stay in the line, as the next check shows.
    char line[] = "  \"key\" = value=more\n";
    EXPECT_EQ(QLIBCFileLineKeyMatch(line, "key"), 1);
    EXPECT_STREQ(line, "  \"key\" ");
    char bare[] = "key\n";
    // A line without '=' is taken as a key as a whole, its newline left aside.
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
        int flags = 0;
        int result = 0;
        const char *line = nullptr;
        int err = 0;
    };
    // The indented line is 11 characters, so 12 bytes hold it and 11 do not. It is the first match
    // anywhere, but with 0x2 its leading blanks rule it out and port=22 is returned.
    for (const Row &r : std::vector<Row>{
             {.pattern = "port", .cb = 64, .result = 12, .line = "  port = 21"},
             {.pattern = "port", .cb = 64, .flags = 0x1, .result = 8, .line = "port=22"},
             {.pattern = "port", .cb = 64, .flags = 0x2, .result = 8, .line = "port=22"},
             {.pattern = "22", .cb = 64, .flags = 0x4, .result = 8, .line = "port=22"},
             {.pattern = "end", .cb = 64, .flags = 0x4, .result = 4, .line = "end"},
             {.pattern = "port", .cb = 12, .result = 12, .line = "  port = 21"},
             {.pattern = "port", .cb = 11, .result = -1, .err = QLIBC_E_BUFFER},
             {.pattern = "nothing", .cb = 64, .err = QLIBC_E_NOTFOUND},
             {.pattern = "# port", .cb = 64, .err = QLIBC_E_NOTFOUND},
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
    // A real buffer of size 0 is refused here; it is not taken as a question about the size.
    EXPECT_EQ(QLIBCFileGetLine(kConf, "port", buf, 0, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

// A whole file through one descriptor: every byte, the file's status, and the codes
// of what does not open or cannot be read.
TEST(FileReadWhole, EveryByteOrTheCodeOfTheFault) {
    using qlibc::file::ReadWhole;
    // The length 15 takes in the literal's closing NUL, so the file has one NUL inside and another
    // as its last byte.
    const std::string bytes("a\0b\nno newline", 15);
    WriteFile("/tmp/whole", bytes);
    ASSERT_EQ(chmod("/tmp/whole", 0640), 0);
    (void)unlink("/tmp/whole.link");
    (void)rmdir("/tmp/whole.dir");
    // Making the link or the directory fails if the name exists, which is why leftovers of an
    // earlier run are removed first.
    ASSERT_EQ(symlink("/tmp/whole", "/tmp/whole.link"), 0);
    ASSERT_EQ(mkdir("/tmp/whole.dir", 0755), 0);
    struct Row {
        const char *path;
        qlibc::file::WholeFrom from = {};
        int code = 0, err = 0;
        std::string content = {};
    };
    // A link is followed unless noLink is set. A directory opens and then fails to read, unless
    // regularOnly turns it away with the open code and EINVAL.
    const Row rows[] = {
        {.path = "/tmp/whole", .content = bytes},
        {.path = "/tmp/whole.link", .content = bytes},
        {.path = "/tmp/whole.link", .from = {.noLink = true}, .code = QLIBC_E_OPEN, .err = ELOOP},
        {.path = "/tmp/whole.missing", .code = QLIBC_E_OPEN, .err = ENOENT},
        {.path = "/tmp/whole.dir", .code = QLIBC_E_READ, .err = EISDIR},
        {.path = "/tmp/whole.dir",
         .from = {.regularOnly = true},
         .code = QLIBC_E_OPEN,
         .err = EINVAL},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.path) + (r.from.noLink ? " no link" : "") +
                     (r.from.regularOnly ? " regular only" : ""));
        // Old text shows that the call replaces the content, and that it leaves the string empty
        // on failure, since the failing rows expect no content.
        std::string out = "earlier";
        struct stat st = {};
        errno = 0;
        EXPECT_EQ(ReadWhole(r.path, &out, r.from, &st), r.code);
        EXPECT_EQ(out, r.content);
        if (r.code != 0) {
            EXPECT_EQ(errno, r.err);
            continue;
        }
        // For the link row too the status must be that of the target: a regular file with the mode
        // set above.
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

}  // namespace
