// Writers of configuration files: the exact bytes they leave, and what the rewrite
// keeps of the file (owner, group, mode) and leaves behind in its folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/cxx/file.h"
#include "core/qlibc.h"
#include "support/appliance.h"
#include "support/conf_cases.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/planted.h"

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

// Without a format the value is written bare, as in "a=9".
int Set(const char *key, const char *value, const char *format = nullptr) {
    return QLIBCFileSetKeyValue(kConf, key, value, format);
}

TEST(FileSetKeyValue, GoldenOutputs) {
    const std::string abc = "a=1\nb=2\nc=3\n";
    // Only the part from the '=' on is replaced: "  key =old" keeps its blanks, and "key" in
    // quotes keeps them. The first line of a repeated key takes the value and the later ones are
    // dropped. A '#' or ';' at the very start makes a comment, but after a blank '#' is part of
    // the key. The changed line ends as the format says, so one CRLF line becomes LF while its
    // neighbour keeps CRLF. A missing file is created.
    RunGolden({
        {.name = "first key",
         .before = abc,
         .op = [] { return Set("a", "9"); },
         .result = 1,
         .after = "a=9\nb=2\nc=3\n"},
        {.name = "last key",
         .before = abc,
         .op = [] { return Set("c", "9"); },
         .result = 1,
         .after = "a=1\nb=2\nc=9\n"},
        {.name = "missing key",
         .before = abc,
         .op = [] { return Set("d", "4"); },
         .result = 1,
         .after = abc + "d=4\n"},
        {.name = "missing key after a last line without newline",
         .before = std::string("a=1"),
         .op = [] { return Set("d", "4"); },
         .result = 1,
         .after = "a=1\nd=4\n"},
        {.name = "quoted format keeps the key text",
         .before = std::string("  key =old\n"),
         .op = [] { return Set("key", "new value", "%s=\"%s\"\n"); },
         .result = 1,
         .after = "  key =\"new value\"\n"},
        {.name = "quoted key",
         .before = std::string("\"key\" = \"v\"\nx=1\n"),
         .op = [] { return Set("key", "w"); },
         .result = 1,
         .after = "\"key\" =w\nx=1\n"},
        {.name = "comments stay",
         .before = std::string("#a=1\n;a=2\na=3\n"),
         .op = [] { return Set("a", "9"); },
         .result = 1,
         .after = "#a=1\n;a=2\na=9\n"},
        {.name = "a blank before '#' makes a key",
         .before = std::string(" #a=1\n"),
         .op = [] { return Set("#a", "9"); },
         .result = 1,
         .after = " #a=9\n"},
        {.name = "three lines of the key become one",
         .before = std::string("k=1\nx=0\nk=2\nk=3\n"),
         .op = [] { return Set("k", "9"); },
         .result = 1,
         .after = "k=9\nx=0\n"},
        {.name = "a bare key line gets its value",
         .before = std::string("k\nx=1\n"),
         .op = [] { return Set("k", "9"); },
         .result = 1,
         .after = "k=9\nx=1\n"},
        {.name = "CRLF lines",
         .before = std::string("a=1\r\nb=2\r\n"),
         .op = [] { return Set("a", "9"); },
         .result = 1,
         .after = "a=9\nb=2\r\n"},
        {.name = "empty file",
         .before = std::string(""),
         .op = [] { return Set("k", "v"); },
         .result = 1,
         .after = "k=v\n"},
        {.name = "missing file",
         .before = std::nullopt,
         .op = [] { return Set("k", "v", "%s=\"%s\"\n"); },
         .result = 1,
         .after = "k=\"v\"\n"},
        {.name = "empty value",
         .before = abc,
         .op = [] { return Set("b", ""); },
         .result = 1,
         .after = "a=1\nb=\nc=3\n"},
    });
}

TEST(FileRemoveKey, GoldenOutputs) {
    // The result is the number of lines removed, so 2 for a key that stands twice, with or without
    // blanks around it. A key that is not there leaves the bytes alone and records
    // QLIBC_E_NOTFOUND.
    RunGolden({
        {.name = "every line of the key",
         .before = std::string("a=1\nb=2\n a =3\n"),
         .op = [] { return QLIBCFileRemoveKey(kConf, "a"); },
         .result = 2,
         .after = "b=2\n"},
        {.name = "comments stay",
         .before = std::string("#a=1\na=2"),
         .op = [] { return QLIBCFileRemoveKey(kConf, "a"); },
         .result = 1,
         .after = "#a=1\n"},
        {.name = "absent key",
         .before = std::string("b=2\n"),
         .op = [] { return QLIBCFileRemoveKey(kConf, "a"); },
         .after = "b=2\n",
         .err = QLIBC_E_NOTFOUND},
    });
    // Setting a key creates a missing file, but removing one must fail and create nothing.
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileRemoveKey("/tmp/conf/missing.conf", "a"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    EXPECT_FALSE(Exists("/tmp/conf/missing.conf"));
}

TEST(FileAddLine, GoldenOutputs) {
    const std::string abcb = "a\nb\nc\nb\n";
    // The line is passed without a newline, and the writer adds it.
    auto add = [](const char *pattern, int flags) {
        return [=] { return QLIBCFileAddLine(kConf, pattern, "new", flags); };
    };
    // With a pattern the line goes before the first match; 0x1 takes the last match instead and
    // 0x200 puts the line after it, so 0x201 does both. Without a pattern the line becomes the
    // first, or with 0x200 the last. A file that has no match is left alone with QLIBC_E_NOTFOUND,
    // yet a missing file is created with the line even when a pattern is given.
    RunGolden({
        {.name = "no pattern: first line",
         .before = std::string("a\nb\n"),
         .op = add(nullptr, 0),
         .result = 1,
         .after = "new\na\nb\n"},
        {.name = "no pattern, 0x200: appended",
         .before = std::string("a\nb\n"),
         .op = add(nullptr, 0x200),
         .result = 1,
         .after = "a\nb\nnew\n"},
        {.name = "appended after a last line without newline",
         .before = std::string("a\nb"),
         .op = add(nullptr, 0x200),
         .result = 1,
         .after = "a\nb\nnew\n"},
        {.name = "before the first match",
         .before = abcb,
         .op = add("b", 0),
         .result = 1,
         .after = "a\nnew\nb\nc\nb\n"},
        {.name = "before the last match",
         .before = abcb,
         .op = add("b", 0x1),
         .result = 1,
         .after = "a\nb\nc\nnew\nb\n"},
        {.name = "after the first match",
         .before = abcb,
         .op = add("b", 0x200),
         .result = 1,
         .after = "a\nb\nnew\nc\nb\n"},
        {.name = "after the last line",
         .before = abcb,
         .op = add("b", 0x201),
         .result = 1,
         .after = "a\nb\nc\nb\nnew\n"},
        {.name = "after a last line without newline",
         .before = std::string("a\nb"),
         .op = add("b", 0x201),
         .result = 1,
         .after = "a\nb\nnew\n"},
        {.name = "comments never match",
         .before = std::string("#b\nb\n"),
         .op = add("b", 0x2),
         .result = 1,
         .after = "#b\nnew\nb\n"},
        {.name = "caseless",
         .before = std::string("a\nB\n"),
         .op = add("b", 0x400),
         .result = 1,
         .after = "a\nnew\nB\n"},
        {.name = "no match",
         .before = abcb,
         .op = add("x", 0),
         .after = abcb,
         .err = QLIBC_E_NOTFOUND},
        {.name = "empty file",
         .before = std::string(""),
         .op = add(nullptr, 0),
         .result = 1,
         .after = "new\n"},
        {.name = "missing file",
         .before = std::nullopt,
         .op = add("b", 0),
         .result = 1,
         .after = "new\n"},
    });
}

TEST(FileSetLine, GoldenOutputs) {
    // A null line asks for the matching line to be deleted instead of replaced.
    auto set = [](const char *pattern, const char *line, int flags) {
        return [=] { return QLIBCFileSetLine(kConf, pattern, line, flags); };
    };
    // One line is changed in each case: of "b1" and "b2" the first, or with 0x1 the last. 0x2
    // wants the pattern at the start of the line, so "ab" is passed over for "ba", and 0x4 wants
    // it at the end, where the newline does not count. As with adding a line, a missing file is
    // created with the new line, though an existing file without a match is not changed.
    RunGolden({
        {.name = "replaced",
         .before = std::string("a\nb\nc\n"),
         .op = set("b", "B", 0),
         .result = 1,
         .after = "a\nB\nc\n"},
        {.name = "deleted",
         .before = std::string("a\nb\nc\n"),
         .op = set("b", nullptr, 0),
         .result = 1,
         .after = "a\nc\n"},
        {.name = "last match",
         .before = std::string("b1\nb2\n"),
         .op = set("b", "X", 0x1),
         .result = 1,
         .after = "b1\nX\n"},
        {.name = "prefix",
         .before = std::string("ab\nba\n"),
         .op = set("b", "X", 0x2),
         .result = 1,
         .after = "ab\nX\n"},
        {.name = "suffix",
         .before = std::string("ab\nba\n"),
         .op = set("b", "X", 0x4),
         .result = 1,
         .after = "X\nba\n"},
        {.name = "suffix of a last line without newline",
         .before = std::string("xa\nab"),
         .op = set("b", "X", 0x4),
         .result = 1,
         .after = "xa\nX\n"},
        {.name = "no match",
         .before = std::string("a\n"),
         .op = set("b", "X", 0),
         .after = "a\n",
         .err = QLIBC_E_NOTFOUND},
        {.name = "missing file",
         .before = std::nullopt,
         .op = set("b", "X", 0),
         .result = 1,
         .after = "X\n"},
        {.name = "missing file without a new line",
         .before = std::nullopt,
         .op = set("b", nullptr, 0),
         .result = 1},
    });
}

// Every rewrite keeps owner, group and mode (set-id bits included), replaces the
// inode and leaves nothing beside the file.
TEST(FileRewrite, KeepsOwnerAndModeAndReplacesTheInode) {
    // Each entry changes something in the file written below, which has the key b, a line with
    // "a=" and a section [s]. Otherwise a writer would find nothing to do and keep the inode.
    const std::vector<std::pair<const char *, std::function<int()>>> writers = {
        {"SetKeyValue", [] { return QLIBCFileSetKeyValue(kConf, "b", "9", nullptr); }},
        {"RemoveKey", [] { return QLIBCFileRemoveKey(kConf, "b"); }},
        {"AddLine", [] { return QLIBCFileAddLine(kConf, "a=", "x=1", 0); }},
        {"SetLine", [] { return QLIBCFileSetLine(kConf, "a=", "a=2", 0); }},
        {"RemoveSection", [] { return QLIBCFileRemoveSection(kConf, "s"); }},
        {"SetKeys",
         [] {
             // The hash belongs to the test: it is made for one call and freed once the result is
             // held.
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
        // The owner is set before the mode, since on Linux a chown clears the set-id bits of an
        // executable file, and the mode checked below would be lost.
        ASSERT_EQ(chown(kConf, 1234, 5678), 0);
        // The leading 6 is set-user-id and set-group-id together, the bits a rewrite loses most
        // easily.
        ASSERT_EQ(chmod(kConf, 06751), 0);
        auto before = StatFile(kConf);
        EXPECT_EQ(op(), 1);
        auto after = StatFile(kConf);
        // A different inode shows that a new file took the name, so a reader with the old one open
        // still sees its whole old content.
        EXPECT_NE(after.ino, before.ino);
        EXPECT_EQ(after.uid, 1234u);
        EXPECT_EQ(after.gid, 5678u);
        EXPECT_EQ(after.mode, 06751u);
        // The exact listing catches a temporary file of whatever name.
        EXPECT_EQ(DirNames(kDir), std::vector<std::string>{"test.conf"});
    }
}

TEST(FileRewrite, ChangesNothingWhenNothingChanges) {
    WriteFile(kConf, "a=1\n");
    auto before = StatFile(kConf);
    // Nothing matches in these three calls, so each returns 0, and the file must not even be
    // replaced by an equal copy.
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
    // At 700 KiB the file fits on the volume once but not twice, so the copy runs out of room
    // while it is being written. The key to change is in the first line, and the rest must still
    // be copied.
    const std::string content = "a=1\n" + std::string(700 * 1024, 'x') + "\nb=2\n";
    WriteFile(path, content);
    auto before = StatFile(path);
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileSetKeyValue(path.c_str(), "a", "2", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_WRITE);
    EXPECT_EQ(QLIBCFileSetLine(path.c_str(), "b=", "b=3", 0), -1);
    // Flags of 0 put the line first, which takes a rewrite; 0x200 would append in place and might
    // fit.
    EXPECT_EQ(QLIBCFileAddLine(path.c_str(), nullptr, "c=3", 0), -1);
    EXPECT_EQ(QLIBCFileRemoveKey(path.c_str(), "a"), -1);
    EXPECT_EQ(ReadFile(path), content);
    // Together with the content, the same inode shows that the half-written copy never took the
    // name.
    EXPECT_EQ(StatFile(path).ino, before.ino);
    EXPECT_EQ(DirNames("/mnt/small"), std::vector<std::string>{"big.conf"});

    // A directory is refused before anything is made.
    testsupport::MakeDirs("/tmp/conf/dir.conf");
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileSetKeyValue("/tmp/conf/dir.conf", "a", "2", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    // Only the directory itself is there: no temporary file was made beside it before the refusal.
    EXPECT_EQ(DirNames(kDir), std::vector<std::string>{"dir.conf"});
}

// A file that opens but cannot be read to its end (a link to this process's memory,
// whose first page is unmapped: the read fails with EIO) fails the writer with the
// code it records for a read fault, and leaves nothing beside the link.
TEST(FileRewrite, ReadFaultRecordsEachWritersCodeAndLeavesNothing) {
    const char *kFault = "/tmp/conf/fault.conf";
    testsupport::MakeDirs(kDir);
    ASSERT_EQ(symlink("/proc/self/mem", kFault), 0);
    // The codes differ by family: the writers of keys record QLIBC_E_WRITE even though it was the
    // read that failed, and those of sections and lines record QLIBC_E_READ. Callers that tell the
    // codes apart rely on this.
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
             // The hash has to be valid and filled, so that the fault in reading the file is the
             // only cause of failure.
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
        // The link's own name must be the only entry, so a temporary begun before the fault has
        // been removed.
        EXPECT_EQ(DirNames(kDir), std::vector<std::string>{"fault.conf"});
    }
    // readlink adds no closing null, so the array starts zeroed and one byte is held back.
    char target[64] = {};
    // The 14 bytes are the length of "/proc/self/mem": the link still stands and was not replaced
    // by a file.
    EXPECT_EQ(readlink(kFault, target, sizeof(target) - 1), 14);
    EXPECT_STREQ(target, "/proc/self/mem");
}

// A fixed file in /tmp, where every account can write: whatever an account
// left at the name first is neither read nor written through, and root's own
// file with the writer's lines alone takes its place. Through a link on the
// way nothing is written at all.
// The writers of a fixed file by path: each result and the content of the
// file it makes.
struct FixedWriter {
    // Names the writer in the trace of a failed check.
    const char *name;
    // Runs the writer once on the path given, with fixed arguments, so the file it makes has known
    // content.
    std::function<int(const char *)> op;
    // What the writer returns on success, which is 1 for most and 0 for ReplaceWhole. Tests of a
    // refusal only ask for some other value.
    int result;
    const char *content;  // of the file made
};

// The writers are built at the first call and shared by the tests of planted files and of refused
// folders, so one added here is covered by both.
const std::vector<FixedWriter> &FixedWriters() {
    static const std::vector<FixedWriter> writers = {

        {"SetKeyValue", [](const char *p) { return QLIBCFileSetKeyValue(p, "k", "v", nullptr); }, 1,
         "k=v\n"},
        {"SetKeys",
         [](const char *p) {
             QLIBSZHASH *set = QLIBCSzHashAlloc(512);
             (void)QLIBCSzHashSetValue(&set, "a", "5");
             int r = QLIBCFileSetKeys(p, set, nullptr, nullptr);
             QLIBCSzHashFree(set);
             return r;
         },
         1, "a=5\n"},
        {"AddLine at the end",
         [](const char *p) { return QLIBCFileAddLine(p, nullptr, "x=1", 0x200); }, 1, "x=1\n"},
        {"SetLine", [](const char *p) { return QLIBCFileSetLine(p, "a=", "a=2", 0); }, 1, "a=2\n"},
        {"AddSection",
         [](const char *p) {
             // As elsewhere, the hash is made and freed within the call, so the entry can run many
             // times.
             QLIBSZHASH *pairs = QLIBCSzHashAlloc(512);
             (void)QLIBCSzHashSetValue(&pairs, "k", "1");
             // The path has no usable file yet, so the section starts with the blank line that a
             // new file gets.
             int r = QLIBCFileAddSection(p, "s", pairs, "%s=%s\n");
             QLIBCSzHashFree(pairs);
             return r;
         },
         1, "\n[s]\nk=1\n"},
        {"ReplaceWhole",
         [](const char *p) {
             // The owner is looked up from the path before the file is replaced, as arguments are
             // evaluated before the call.
             return qlibc::file::ReplaceWhole(p, "whole\n", qlibc::file::OwnerOrDefault(p));
         },
         0, "whole\n"},
    };
    return writers;
}

TEST(FileFixedPlace, WhatAnAccountPlantedIsReplacedNeverFollowed) {
    const std::vector<FixedWriter> &writers = FixedWriters();
    constexpr const char *kFixed = "/tmp/fixed.conf";
    // The file that planted links point to; ExpectKept after each step shows that nobody wrote
    // through them.
    const testsupport::Victim victim;
    for (const auto &w : writers) {
        for (testsupport::Plant plant : testsupport::kPlants) {
            SCOPED_TRACE(std::string(w.name) + ", " + testsupport::NameOf(plant));
            // Clears the file the last writer made, or what is left of the last plant. remove_all
            // removes a link itself and does not follow it to the victim.
            std::filesystem::remove_all(kFixed);
            testsupport::PlantAt(plant, kFixed, victim.Path());
            EXPECT_EQ(w.op(kFixed), w.result);
            victim.ExpectKept();
            testsupport::ExpectRootsOwnFile(kFixed);
            // The content must be the writer's lines alone, so a single byte of the planted file
            // carried over would fail here.
            EXPECT_EQ(ReadFile(kFixed), w.content);
            // A search that may only match at position 0 is a test for the prefix. Temporaries
            // carry the file's name, a dot and more characters, so /tmp can hold other entries
            // without disturbing the check.
            for (const std::string &name : DirNames("/tmp"))
                EXPECT_NE(name.rfind("fixed.conf.", 0), 0u) << "left behind: " << name;
        }
    }
    // Nothing of root's there: nothing to remove, and the account's entry stays.
    std::filesystem::remove_all(kFixed);
    testsupport::PlantAt(testsupport::Plant::kLink, kFixed, victim.Path());
    // Removing a key needs an existing file to work on, and a planted link does not count as one,
    // so the call fails and neither the link nor its target changes.
    EXPECT_EQ(QLIBCFileRemoveKey(kFixed, "root's own bytes"), -1);
    victim.ExpectKept();
    EXPECT_EQ(testsupport::LinkOf(kFixed), victim.Path());

    // A link the account put on the way leads no writer out of /tmp.
    constexpr const char *kOutside = "/etc/outside-conf";
    testsupport::MakeDirs(kOutside);
    // The link is made under the account's own id, so it belongs to the account and not to root.
    ASSERT_EQ(testsupport::AsAccount([&] { return symlink(kOutside, "/tmp/sub"); }), 0);
    for (const auto &w : writers) {
        SCOPED_TRACE(std::string(w.name) + " through a link on the way");
        // A file below the link would land in the outside folder, so no writer may report success.
        EXPECT_NE(w.op("/tmp/sub/f.conf"), w.result);
    }
    std::string temp;
    // The maker of temporaries is tried directly as well, since it must refuse such a path on its
    // own.
    EXPECT_EQ(qlibc::file::MakeTemp("/tmp/sub/f.conf.XXXXXX", &temp), -1);
    // The listing covers both the files of the writers and any temporary they might have begun.
    EXPECT_EQ(DirNames(kOutside), std::vector<std::string>{}) << "nothing made outside";
}

// A reader of a file below /tmp reads root's own file on a way of root's
// folders, and nothing else: not what an account planted at the name, nor a
// file of root's in a folder that others can change.
TEST(FileFixedPlace, ReadersBelowTmpTakeOnlyRootsOwnFile) {
    const testsupport::Victim victim;
    // Returns the reader's code and counts the lines handed to the callback, so a test can tell a
    // refusal before reading from one after some lines were already given out.
    const auto linesOf = [](const std::string &path, int *pCount) {
        *pCount = 0;
        return qlibc::file::ReadLines(path.c_str(), [&](std::string_view) {
            ++*pCount;
            return qlibc::file::Visit::kNext;
        });
    };
    int count = 0;
    constexpr const char *kFixed = "/tmp/fixed.conf";
    for (testsupport::Plant plant : testsupport::kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        std::filesystem::remove_all(kFixed);
        testsupport::PlantAt(plant, kFixed, victim.Path());
        // Whatever the kind of plant, the reader answers as for a file it cannot open.
        EXPECT_EQ(linesOf(kFixed, &count), QLIBC_E_OPEN);
        EXPECT_EQ(count, 0);
        victim.ExpectKept();
    }
    std::filesystem::remove_all(kFixed);
    // Parents stand before their children, as the folders are made in this order. A folder open to
    // all passes only with the sticky bit, which keeps others from renaming or deleting root's
    // entries in it. So 01777 is accepted and 0777 refused, and /tmp/open/roots is refused for its
    // parent alone: it is root's with 0755, but anyone could swap it for another folder.
    const struct {
        const char *dir;
        uid_t owner;
        mode_t mode;
        int code;
    } ways[] = {
        {"/tmp", 0, 01777, 0},
        {"/tmp/roots", 0, 0755, 0},
        {"/tmp/roots/deeper", 0, 01777, 0},
        {"/tmp/account", testsupport::kAccount, 0755, QLIBC_E_OPEN},
        {"/tmp/open", 0, 0777, QLIBC_E_OPEN},
        {"/tmp/open/roots", 0, 0755, QLIBC_E_OPEN},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.dir);
        testsupport::MakeDirs(w.dir);
        ASSERT_EQ(chown(w.dir, w.owner, 0), 0);
        // The mode is set by chmod, which the umask does not trim; 0777 would otherwise easily
        // turn into 0755 and the case would test nothing.
        ASSERT_EQ(chmod(w.dir, w.mode), 0);
    }
    for (const auto &w : ways) {
        SCOPED_TRACE(w.dir);
        const std::string path = std::string(w.dir) + "/roots.conf";
        WriteFile(path, "a=1\nb=2\n");
        testsupport::LogCapture log;
        EXPECT_EQ(linesOf(path, &count), w.code);
        // The file has two lines, so a permitted way gives 2; a refused one gives 0, with no line
        // handed over before the check.
        EXPECT_EQ(count, w.code == 0 ? 2 : 0);
        // A refusal has to leave a log line, because the code alone looks like that of a missing
        // file.
        if (w.code != 0) {
            EXPECT_TRUE(log.Has(".*refused .*"));
        }
    }
    // A way without a shared folder is the caller's, as it is written.
    testsupport::MakeDirs("/srv/plain");
    WriteFile("/srv/plain/roots.conf", "a=1\n");
    // No folder open to others lies on this way, so the path is used as it stands, with its "."
    // and ".." steps.
    EXPECT_EQ(linesOf("/srv/plain/../plain/./roots.conf", &count), 0);
    EXPECT_EQ(count, 1);
}

// A path below a folder that another account owns or can write (not sticky:
// a share, a volume) is never written by path: each writer is refused, with a
// log line, and a link planted at the name leads nowhere.
TEST(FileFixedPlace, AWayThroughAFolderOthersCanChangeIsRefused) {
    const testsupport::Victim victim;
    // The two reasons for a refusal, each alone: a foreign owner with an ordinary mode, and root
    // as owner with a mode that lets others write and has no sticky bit.
    const struct {
        const char *what;
        const char *dir;
        uid_t owner;
        mode_t mode;
    } folders[] = {
        {"an account's folder", "/srv/account", testsupport::kAccount, 0755},
        {"root's folder others can write", "/srv/open", 0, 0777},
    };
    for (const auto &f : folders) {
        testsupport::MakeDirs(f.dir);
        // Only the last folder is changed, so the log line below must name exactly this one.
        ASSERT_EQ(chown(f.dir, f.owner, 0), 0);
        ASSERT_EQ(chmod(f.dir, f.mode), 0);
        const std::string path = std::string(f.dir) + "/f.conf";
        for (const FixedWriter &w : FixedWriters()) {
            SCOPED_TRACE(std::string(f.what) + ", " + w.name);
            // Each writer meets a freshly planted link, whatever the one before it did.
            std::filesystem::remove_all(path);
            testsupport::PlantAt(testsupport::Plant::kLink, path, victim.Path());
            testsupport::LogCapture log;
            // In /tmp the same link would be replaced by root's own file. Here the account could
            // exchange the new file at once, so the writer must fail and not replace anything.
            EXPECT_NE(w.op(path.c_str()), w.result);
            EXPECT_TRUE(log.Has(".*refused " + std::string(f.dir) + ".*"));
            victim.ExpectKept();
            // The link still has its old target: the refusal comes before the entry is touched, so
            // it is neither followed nor removed.
            EXPECT_EQ(testsupport::LinkOf(path), victim.Path());
        }
    }
}

}  // namespace
