// Writers of configuration files: the exact bytes they leave, and what the rewrite
// keeps of the file (owner, group, mode) and leaves behind in its folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "support/appliance.h"
#include "support/conf_cases.h"
#include "support/dir_state.h"
#include "support/files.h"

using testsupport::DirNames;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::StatFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kDir = "/tmp/conf";
constexpr const char *kConf = "/tmp/conf/test.conf";

using testsupport::GoldenCase;

void RunGolden(const std::vector<GoldenCase> &cases) {
    testsupport::RunGoldenCases(kConf, cases);
}

int Set(const char *key, const char *value, const char *format = nullptr) {
    return QLIBCFileSetKeyValue(kConf, key, value, format);
}

TEST(FileSetKeyValue, GoldenOutputs) {
    const std::string abc = "a=1\nb=2\nc=3\n";
    RunGolden({
        {"first key", abc, [] { return Set("a", "9"); }, 1, "a=9\nb=2\nc=3\n"},
        {"last key", abc, [] { return Set("c", "9"); }, 1, "a=1\nb=2\nc=9\n"},
        {"missing key", abc, [] { return Set("d", "4"); }, 1, abc + "d=4\n"},
        {"missing key after a last line without newline", std::string("a=1"),
         [] { return Set("d", "4"); }, 1, "a=1\nd=4\n"},
        {"quoted format keeps the key text", std::string("  key =old\n"),
         [] { return Set("key", "new value", "%s=\"%s\"\n"); }, 1, "  key =\"new value\"\n"},
        {"quoted key", std::string("\"key\" = \"v\"\nx=1\n"), [] { return Set("key", "w"); }, 1,
         "\"key\" =w\nx=1\n"},
        {"comments stay", std::string("#a=1\n;a=2\na=3\n"), [] { return Set("a", "9"); }, 1,
         "#a=1\n;a=2\na=9\n"},
        {"a blank before '#' makes a key", std::string(" #a=1\n"), [] { return Set("#a", "9"); }, 1,
         " #a=9\n"},
        {"three lines of the key become one", std::string("k=1\nx=0\nk=2\nk=3\n"),
         [] { return Set("k", "9"); }, 1, "k=9\nx=0\n"},
        {"a bare key line gets its value", std::string("k\nx=1\n"), [] { return Set("k", "9"); }, 1,
         "k=9\nx=1\n"},
        {"CRLF lines", std::string("a=1\r\nb=2\r\n"), [] { return Set("a", "9"); }, 1,
         "a=9\nb=2\r\n"},
        {"empty file", std::string(""), [] { return Set("k", "v"); }, 1, "k=v\n"},
        {"missing file", std::nullopt, [] { return Set("k", "v", "%s=\"%s\"\n"); }, 1, "k=\"v\"\n"},
        {"empty value", abc, [] { return Set("b", ""); }, 1, "a=1\nb=\nc=3\n"},
    });
}

TEST(FileRemoveKey, GoldenOutputs) {
    RunGolden({
        {"every line of the key", std::string("a=1\nb=2\n a =3\n"),
         [] { return QLIBCFileRemoveKey(kConf, "a"); }, 2, "b=2\n"},
        {"comments stay", std::string("#a=1\na=2"), [] { return QLIBCFileRemoveKey(kConf, "a"); },
         1, "#a=1\n"},
        {"absent key", std::string("b=2\n"), [] { return QLIBCFileRemoveKey(kConf, "a"); }, 0,
         "b=2\n", QLIBC_E_NOTFOUND},
    });
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileRemoveKey("/tmp/conf/missing.conf", "a"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    EXPECT_FALSE(Exists("/tmp/conf/missing.conf"));
}

TEST(FileAddLine, GoldenOutputs) {
    const std::string abcb = "a\nb\nc\nb\n";
    auto add = [](const char *pattern, int flags) {
        return [=] { return QLIBCFileAddLine(kConf, pattern, "new", flags); };
    };
    RunGolden({
        {"no pattern: first line", std::string("a\nb\n"), add(nullptr, 0), 1, "new\na\nb\n"},
        {"no pattern, 0x200: appended", std::string("a\nb\n"), add(nullptr, 0x200), 1,
         "a\nb\nnew\n"},
        {"appended after a last line without newline", std::string("a\nb"), add(nullptr, 0x200), 1,
         "a\nb\nnew\n"},
        {"before the first match", abcb, add("b", 0), 1, "a\nnew\nb\nc\nb\n"},
        {"before the last match", abcb, add("b", 0x1), 1, "a\nb\nc\nnew\nb\n"},
        {"after the first match", abcb, add("b", 0x200), 1, "a\nb\nnew\nc\nb\n"},
        {"after the last line", abcb, add("b", 0x201), 1, "a\nb\nc\nb\nnew\n"},
        {"after a last line without newline", std::string("a\nb"), add("b", 0x201), 1,
         "a\nb\nnew\n"},
        {"comments never match", std::string("#b\nb\n"), add("b", 0x2), 1, "#b\nnew\nb\n"},
        {"caseless", std::string("a\nB\n"), add("b", 0x400), 1, "a\nnew\nB\n"},
        {"no match", abcb, add("x", 0), 0, abcb, QLIBC_E_NOTFOUND},
        {"empty file", std::string(""), add(nullptr, 0), 1, "new\n"},
        {"missing file", std::nullopt, add("b", 0), 1, "new\n"},
    });
}

TEST(FileSetLine, GoldenOutputs) {
    auto set = [](const char *pattern, const char *line, int flags) {
        return [=] { return QLIBCFileSetLine(kConf, pattern, line, flags); };
    };
    RunGolden({
        {"replaced", std::string("a\nb\nc\n"), set("b", "B", 0), 1, "a\nB\nc\n"},
        {"deleted", std::string("a\nb\nc\n"), set("b", nullptr, 0), 1, "a\nc\n"},
        {"last match", std::string("b1\nb2\n"), set("b", "X", 0x1), 1, "b1\nX\n"},
        {"prefix", std::string("ab\nba\n"), set("b", "X", 0x2), 1, "ab\nX\n"},
        {"suffix", std::string("ab\nba\n"), set("b", "X", 0x4), 1, "X\nba\n"},
        {"suffix of a last line without newline", std::string("xa\nab"), set("b", "X", 0x4), 1,
         "xa\nX\n"},
        {"no match", std::string("a\n"), set("b", "X", 0), 0, "a\n", QLIBC_E_NOTFOUND},
        {"missing file", std::nullopt, set("b", "X", 0), 1, "X\n"},
        {"missing file without a new line", std::nullopt, set("b", nullptr, 0), 1, ""},
    });
}

// Every rewrite keeps owner, group and mode (set-id bits included), replaces the
// inode and leaves nothing beside the file.
TEST(FileRewrite, KeepsOwnerAndModeAndReplacesTheInode) {
    const std::vector<std::pair<const char *, std::function<int()>>> writers = {
        {"SetKeyValue", [] { return QLIBCFileSetKeyValue(kConf, "b", "9", nullptr); }},
        {"RemoveKey", [] { return QLIBCFileRemoveKey(kConf, "b"); }},
        {"AddLine", [] { return QLIBCFileAddLine(kConf, "a=", "x=1", 0); }},
        {"SetLine", [] { return QLIBCFileSetLine(kConf, "a=", "a=2", 0); }},
        {"RemoveSection", [] { return QLIBCFileRemoveSection(kConf, "s"); }},
        {"SetKeys",
         [] {
             QLIBSZHASH *set = QLIBCSzHashAlloc(512);
             (void)QLIBCSzHashSetValue(&set, "a", "5");
             int r = QLIBCFileSetKeys(kConf, set, nullptr, nullptr);
             QLIBCSzHashFree(set);
             return r;
         }},
    };
    for (const auto &[name, op] : writers) {
        SCOPED_TRACE(name);
        WriteFile(kConf, "a=1\nb=2\n[s]\nk=1\n");
        ASSERT_EQ(chown(kConf, 1234, 5678), 0);
        ASSERT_EQ(chmod(kConf, 06751), 0);
        auto before = StatFile(kConf);
        EXPECT_EQ(op(), 1);
        auto after = StatFile(kConf);
        EXPECT_NE(after.ino, before.ino);
        EXPECT_EQ(after.uid, 1234u);
        EXPECT_EQ(after.gid, 5678u);
        EXPECT_EQ(after.mode, 06751u);
        EXPECT_EQ(DirNames(kDir), std::vector<std::string>{"test.conf"});
    }
}

TEST(FileRewrite, ChangesNothingWhenNothingChanges) {
    WriteFile(kConf, "a=1\n");
    auto before = StatFile(kConf);
    EXPECT_EQ(QLIBCFileRemoveKey(kConf, "x"), 0);
    EXPECT_EQ(QLIBCFileSetLine(kConf, "x", "y", 0), 0);
    EXPECT_EQ(QLIBCFileAddLine(kConf, "x", "y", 0), 0);
    EXPECT_EQ(StatFile(kConf).ino, before.ino);
    // The in-place append keeps the inode too.
    EXPECT_EQ(QLIBCFileAddLine(kConf, nullptr, "y", 0x200), 1);
    EXPECT_EQ(StatFile(kConf).ino, before.ino);
    EXPECT_EQ(ReadFile(kConf), "a=1\ny\n");
}

// A rewrite that fails half way (here: the volume is full) leaves the old file whole
// and removes its temporary file.
TEST(FileRewrite, FailureLeavesTheFileAndNoTemporaryFile) {
    testsupport::Appliance().Volume("/mnt/small", 1);
    const std::string path = "/mnt/small/big.conf";
    const std::string content = "a=1\n" + std::string(700 * 1024, 'x') + "\nb=2\n";
    WriteFile(path, content);
    auto before = StatFile(path);
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileSetKeyValue(path.c_str(), "a", "2", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_WRITE);
    EXPECT_EQ(QLIBCFileSetLine(path.c_str(), "b=", "b=3", 0), -1);
    EXPECT_EQ(QLIBCFileAddLine(path.c_str(), nullptr, "c=3", 0), -1);
    EXPECT_EQ(QLIBCFileRemoveKey(path.c_str(), "a"), -1);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_EQ(StatFile(path).ino, before.ino);
    EXPECT_EQ(DirNames("/mnt/small"), std::vector<std::string>{"big.conf"});

    // A directory is refused before anything is made.
    testsupport::MakeDirs("/tmp/conf/dir.conf");
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileSetKeyValue("/tmp/conf/dir.conf", "a", "2", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    EXPECT_EQ(DirNames(kDir), std::vector<std::string>{"dir.conf"});
}

// A file that opens but cannot be read to its end (a link to this process's memory,
// whose first page is unmapped: the read fails with EIO) fails the writer with the
// code it records for a read fault, and leaves nothing beside the link.
TEST(FileRewrite, ReadFaultRecordsEachWritersCodeAndLeavesNothing) {
    const char *kFault = "/tmp/conf/fault.conf";
    testsupport::MakeDirs(kDir);
    ASSERT_EQ(symlink("/proc/self/mem", kFault), 0);
    const struct {
        const char *name;
        std::function<int()> op;
        int code;
    } writers[] = {
        {"SetKeyValue", [&] { return QLIBCFileSetKeyValue(kFault, "b", "9", nullptr); },
         QLIBC_E_WRITE},
        {"RemoveKey", [&] { return QLIBCFileRemoveKey(kFault, "b"); }, QLIBC_E_WRITE},
        {"SetKeys",
         [&] {
             QLIBSZHASH *set = QLIBCSzHashAlloc(512);
             (void)QLIBCSzHashSetValue(&set, "a", "5");
             int r = QLIBCFileSetKeys(kFault, set, nullptr, nullptr);
             QLIBCSzHashFree(set);
             return r;
         },
         QLIBC_E_WRITE},
        {"RemoveSection", [&] { return QLIBCFileRemoveSection(kFault, "s"); }, QLIBC_E_READ},
        {"SetLine", [&] { return QLIBCFileSetLine(kFault, "a=", "a=2", 0); }, QLIBC_E_READ},
        {"AddLine", [&] { return QLIBCFileAddLine(kFault, "a=", "x=1", 0); }, QLIBC_E_READ},
    };
    for (const auto &w : writers) {
        SCOPED_TRACE(w.name);
        QLIBCErrSet(0);
        EXPECT_EQ(w.op(), -1);
        EXPECT_EQ(QLIBCErrGet(), w.code);
        EXPECT_EQ(DirNames(kDir), std::vector<std::string>{"fault.conf"});
    }
    char target[64] = {};
    EXPECT_EQ(readlink(kFault, target, sizeof(target) - 1), 14);
    EXPECT_STREQ(target, "/proc/self/mem");
}

}  // namespace
