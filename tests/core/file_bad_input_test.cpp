// Hostile and malformed input: odd lines, over-long lines and values, binary bytes
// and text that would add lines. Each gives a clear code, and no file is damaged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/log_capture.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Writes one hostile file and runs a table of library calls over it. Each row holds its call as a
// closure, so a single loop can clear the error code, run the call and compare the outcome. Reader
// rows each expect their own result and code, while the writer rows must all be refused alike.
// Both tests end by comparing the file byte for byte, the second after one permitted change.
constexpr const char *kConf = "/tmp/bad/bad.conf";

std::string BadContent() {
    std::string s = "=novalue\nnoequals\n==\n";
    // The length is given because the text holds NULs: built from the pointer alone, the string
    // would end at the first one and add nothing. Three NULs, '=', 'x' and the newline make 6.
    s += std::string("\0\0\0=x\n", 6);
    s += std::string("ke\0y=hidden\n", 12);
    s += "\xff\xfe=\xfe\x80\n[broken\n\t\v\f=vt\n";
    s += "long=" + std::string(1 << 20, 'x') + "\n";
    s += std::string(300000, 'y') + "\n";
    s += "good=\"ok\"\n";
    // Ends without a newline, so reading this key also covers the last line; its two bytes and the
    // closing NUL give the result 3.
    s += "tail=\x01\x02";
    return s;
}

TEST(FileBadInput, ReadersGiveClearCodesAndKeepTheFile) {
    const std::string content = BadContent();
    WriteFile(kConf, content);
    struct Row {
        const char *name;
        std::function<int()> op;
        int result;
        int err;  // when result <= 0
    };
    // Static, so the closures in the table can use it without capturing it.
    static char buf[4096];
    const std::vector<Row> rows = {
        {"value after binary lines", [] { return QLIBCFileGetKeyValue(kConf, "good", buf, 64, 0); },
         3, 0},
        {"binary value", [] { return QLIBCFileGetKeyValue(kConf, "tail", buf, 64, 0); }, 3, 0},
        {"key cut by a NUL", [] { return QLIBCFileGetKeyValue(kConf, "ke", buf, 64, 0); }, 0,
         QLIBC_E_NOTFOUND},
        {"over-long value", [] { return QLIBCFileGetKeyValue(kConf, "long", buf, sizeof(buf), 0); },
         -1, QLIBC_E_BUFFER},
        {"room of an over-long value",
         [] { return QLIBCFileGetKeyValue(kConf, "long", nullptr, 0, 0); }, (1 << 20) + 1, 0},
        {"over-long line", [] { return QLIBCFileGetLine(kConf, "yyyy", buf, sizeof(buf), 0x2); },
         -1, QLIBC_E_BUFFER},
        {"a line without '='", [] { return QLIBCFileGetKeyValue(kConf, "noequals", buf, 64, 0); },
         0, QLIBC_E_NOTFOUND},
        {"a lone '=' line", [] { return QLIBCFileGetKeyValue(kConf, "", buf, 64, 0); }, 0,
         QLIBC_E_NOTFOUND},
        {"a key of VT and FF", [] { return QLIBCFileGetKeyValue(kConf, "\v\f", buf, 64, 0); }, 3,
         0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared first, or a code left by the row before could pass for this row's.
        QLIBCErrSet(0);
        EXPECT_EQ(r.op(), r.result);
        if (r.result <= 0) {
            EXPECT_EQ(QLIBCErrGet(), r.err);
        }
    }
    EXPECT_EQ(ReadFile(kConf), content);
}

TEST(FileBadInput, WritersRefuseLineBreaksAndKeepBinaryLines) {
    const std::string content = BadContent();
    WriteFile(kConf, content);
    testsupport::LogCapture log;
    struct Row {
        const char *name;
        std::function<int()> op;
    };
    const std::vector<Row> rows = {
        {"newline in a value",
         [] { return QLIBCFileSetKeyValue(kConf, "k", "v\nroot=1", nullptr); }},
        {"CR in a value", [] { return QLIBCFileSetKeyValue(kConf, "k", "v\r", nullptr); }},
        {"newline in a key", [] { return QLIBCFileSetKeyValue(kConf, "k\n[x]", "v", nullptr); }},
        {"newline in an added line",
         [] { return QLIBCFileAddLine(kConf, nullptr, "a\nb", 0x200); }},
        {"CR in a new line", [] { return QLIBCFileSetLine(kConf, "good", "a\rb", 0); }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        QLIBCErrSet(0);
        // Exactly one entry is expected per row, so what earlier rows logged has to go first.
        log.Clear();
        EXPECT_EQ(r.op(), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        EXPECT_EQ(log.Texts().size(), 1u);
        EXPECT_TRUE(
            log.Has("file_[a-z_]+\\.cpp:[0-9]+ Invaild Argument \\(.*strpbrk.*\\)=\\[0\\]"));
    }
    EXPECT_EQ(ReadFile(kConf), content);
    // A refused write leaves no temporary file beside the original either.
    EXPECT_EQ(testsupport::DirNames("/tmp/bad"), std::vector<std::string>{"bad.conf"});

    // A change elsewhere carries every other byte over exactly, NULs and all.
    EXPECT_EQ(QLIBCFileSetKeyValue(kConf, "good", "fine", nullptr), 1);
    std::string expected = content;
    // The old line is 10 bytes with its newline; the new one has no quotes, as a null format
    // writes the plain key=value form.
    expected.replace(expected.find("good=\"ok\"\n"), 10, "good=fine\n");
    EXPECT_EQ(ReadFile(kConf), expected);
}

}  // namespace
