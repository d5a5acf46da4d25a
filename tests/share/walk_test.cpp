// The walk of the copies and moves on real volumes (an ext4 image at
// "/volume1", an ext2 image at "/volume2"): trees as deep as paths allow are
// copied, moved and removed under the common limit of 1,024 descriptors, a
// tree deeper than paths allow ends with a recorded error, a folder bound into
// a tree from outside the volumes is neither copied nor emptied, a move whose
// copy cannot take the tree whole (a listing that fails, a folder bound
// inside) keeps its source, and every copy keeps the holes of sparse files as
// `cp -a` of the same tree does.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "drav_share.h"
#include "support/child.h"
#include "support/deep_tree.h"
#include "support/failing_listing.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/tree.h"
#include "support/two_volumes.h"

using testsupport::Exists;
using testsupport::ListTree;
using testsupport::ReadFile;
using testsupport::WriteFile;

// A call that walks a tree below "/volume1/deep".
struct Walked {
    const char *what;
    std::function<int()> call;
    const char *arrived;  // where the whole tree is afterwards (nullptr: nowhere)
    bool sourceStays;
};

void PrintTo(const Walked &row, std::ostream *os) {
    *os << row.what;
}

namespace {

constexpr int kLevels = 2000;  // the deepest path: "/volume2/@tmp/deep" and 4,005 bytes more

const Walked kWalks[] = {
    {.what = "a copy",
     .call = [] { return DRAVCopyFileCopyDirectory("/volume1/deep", "/volume2/deep", nullptr); },
     .arrived = "/volume2/deep",
     .sourceStays = true},
    {.what = "a direct move",
     .call =
         [] {
             return DRAVShareMove("/volume1/deep", "/volume2/deep", DRAV_SHARE_MOVE_DIRECT,
                                  nullptr);
         },
     .arrived = "/volume2/deep",
     .sourceStays = false},
    {.what = "a staged move",
     .call =
         [] {
             return DRAVShareMove("/volume1/deep", "/volume2/deep", DRAV_SHARE_MOVE_ALL, nullptr);
         },
     .arrived = "/volume2/deep",
     .sourceStays = false},
    {.what = "a move to another volume",
     .call = [] { return DRAVCopyDirToExternal("/volume1/deep", "/volume2/deep", 0, nullptr); },
     .arrived = "/volume2/deep",
     .sourceStays = false},
    {.what = "a destination folder made anew",
     .call = [] { return DRAVShareSetDestFolder("/volume1/deep", 0, 0755); },
     .arrived = nullptr,
     .sourceStays = false},
};

// The bind mounts below the volumes, undone (lazily: a move may have carried
// one along with its directory).
void UnbindBelowVolumes() {
    std::ifstream in("/proc/self/mountinfo");
    std::vector<std::string> points;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        fields >> id >> parent >> dev >> root >> point;
        if (point.starts_with("/volume") && point.ends_with("/bound")) points.push_back(point);
    }
    for (const std::string &point : points) EXPECT_EQ(umount2(point.c_str(), MNT_DETACH), 0);
}

}  // namespace

class DeepTrees : public testsupport::TwoVolumes, public ::testing::WithParamInterface<Walked> {};

// Each call runs in a child limited to 1,024 descriptors: a walk that kept a
// descriptor, or a stack frame with a path buffer, per level ends it.
TEST_P(DeepTrees, AreWalkedWholeWithFewDescriptors) {
    const Walked &row = GetParam();
    testsupport::MakeDeepTree("/volume1/deep", kLevels);
    // The ACL tool runs for each directory and side-file folder made: a
    // stand-in that logs its calls is a shell started per level. Without it
    // each run fails at once, which the copy only logs.
    std::filesystem::remove("/usr/drav/bin/dravacltool");
    EXPECT_EQ(testsupport::InChild([&] {
                  if (!testsupport::LimitDescriptors(1024)) return 2;
                  return row.call() == 0 ? 0 : 1;
              }),
              0);
    bool leaf = false;
    if (row.arrived != nullptr) {
        EXPECT_EQ(testsupport::DeepTreeLevels(row.arrived, &leaf), kLevels);
        EXPECT_TRUE(leaf);
    }
    if (row.sourceStays) {
        EXPECT_EQ(testsupport::DeepTreeLevels("/volume1/deep", &leaf), kLevels);
        EXPECT_TRUE(leaf);
    } else if (row.arrived == nullptr) {
        EXPECT_EQ(ListTree("/volume1/deep"), std::vector<std::string>{});
    } else {
        EXPECT_FALSE(Exists("/volume1/deep"));
    }
    EXPECT_FALSE(Exists("/volume2/@tmp/deep"));
}

INSTANTIATE_TEST_SUITE_P(Calls, DeepTrees, ::testing::ValuesIn(kWalks));

namespace {

std::vector<std::string> g_failed;  // the paths pfnError was given
void NoteFailure(const char *szPath, int code) {
    g_failed.push_back(std::string(szPath).substr(0, 20) + " " + std::to_string(code));
}

}  // namespace

// Deeper than paths allow: the entry whose path would not fit fails with
// 0xC300 through pfnError, and a copy that stops on errors ends with it.
using PathLimit = testsupport::TwoVolumes;

TEST_F(PathLimit, PastItTheCopyFailsCleanly) {
    testsupport::MakeDeepTree("/volume1/deep", 2100);
    DRAV_COPY_OPTION opt{};
    opt.stopOnError = 1;
    opt.pfnError = NoteFailure;
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVCopyFileCopyDirectory("/volume1/deep", "/volume2/deep", &opt), -1);
    EXPECT_EQ(QLIBCErrGet(), DRAV_E_EA_NAMELEN);
    EXPECT_EQ(g_failed, std::vector<std::string>{"/volume1/deep/d/d/d/ 49920"});
    bool leaf = true;
    // "/volume1/deep" and 2,041 levels of "/d" fit below 4,096 bytes.
    EXPECT_EQ(testsupport::DeepTreeLevels("/volume2/deep", &leaf), 2041);
    EXPECT_FALSE(leaf);
}

class BoundFolder : public testsupport::TwoVolumes, public ::testing::WithParamInterface<Walked> {};

// A folder outside the volumes bound into the tree: it is left out of the
// copy and left whole by every removal, the source's own and the staged ones.
TEST_P(BoundFolder, IsNeitherCopiedNorEmptied) {
    const Walked &row = GetParam();
    WriteFile("/srv/outside/kept", "not the share's");
    WriteFile("/volume1/deep/a.txt", "alpha");
    WriteFile("/volume1/deep/sub/b.txt", "beta");
    testsupport::MakeDirs("/volume1/deep/sub/bound");
    ASSERT_EQ(mount("/srv/outside", "/volume1/deep/sub/bound", nullptr, MS_BIND, nullptr), 0);
    // A move cannot carry the mount: it fails and keeps its source then.
    const int result = row.call();
    EXPECT_EQ(ListTree("/srv/outside"), std::vector<std::string>{"kept"});
    EXPECT_EQ(ReadFile("/srv/outside/kept"), "not the share's");
    if (row.arrived != nullptr && Exists(row.arrived)) {
        EXPECT_EQ(ReadFile(std::string(row.arrived) + "/sub/b.txt"), "beta");
        EXPECT_FALSE(Exists(std::string(row.arrived) + "/sub/bound/kept"));
    }
    if (row.arrived != nullptr && result != 0) {
        EXPECT_EQ(ReadFile("/volume1/deep/sub/b.txt"), "beta");
    }
    UnbindBelowVolumes();
}

INSTANTIATE_TEST_SUITE_P(Calls, BoundFolder, ::testing::ValuesIn(kWalks));

// A move whose copy leaves an entry out (here the levels whose paths pass the
// limit) fails, and its source stays whole: what was not copied is not lost.
using ShortCopy = testsupport::TwoVolumes;

namespace {

// The moves of "/volume1/deep" to "/volume2/deep", and where each copies to.
const struct {
    const char *what;
    std::function<int()> call;
    const char *copiedTo;
} kMoves[] = {
    {"direct",
     [] {
         return DRAVShareMove("/volume1/deep", "/volume2/deep", DRAV_SHARE_MOVE_DIRECT, nullptr);
     },
     "/volume2/deep"},
    {"staged",
     [] { return DRAVShareMove("/volume1/deep", "/volume2/deep", DRAV_SHARE_MOVE_ALL, nullptr); },
     "/volume2/@tmp/deep"},
    {"external", [] { return DRAVCopyDirToExternal("/volume1/deep", "/volume2/deep", 0, nullptr); },
     "/volume2/@tmp/deep"},
};

}  // namespace

TEST_F(ShortCopy, AMoveKeepsItsSource) {
    const std::string part(250, 'n');
    testsupport::MakeDeepTree("/volume1/deep", 17, part);  // past 4,096 bytes from the 16th on
    for (const auto &move : kMoves) {
        SCOPED_TRACE(move.what);
        EXPECT_NE(move.call(), 0);
        bool leaf = false;
        EXPECT_EQ(testsupport::DeepTreeLevels("/volume1/deep", &leaf, part), 17);
        EXPECT_TRUE(leaf);
        std::filesystem::remove_all("/volume2/deep");
    }
}

// The clean-up of a staged copy that went short records codes of its own (the
// side files' removal tells the file index, which this model lacks): the log
// line still names the code the copy ended with, the one a plain copy of the
// same tree ends with, and the move fails with DRAV_E_COPY_SHORT.
TEST_F(ShortCopy, ItsLogLineNamesTheCopysCode) {
    const std::string part(250, 'n');
    testsupport::MakeDeepTree("/volume1/deep", 17, part);
    QLIBCErrSet(0);
    (void)DRAVCopyFileCopyDirectory("/volume1/deep", "/volume2/copy", nullptr);
    const int copyCode = QLIBCErrGet();
    ASSERT_NE(copyCode, 0);
    for (const auto &move : kMoves) {
        SCOPED_TRACE(move.what);
        char line[200];
        snprintf(line, sizeof(line),
                 ".*:[0-9]+ Failed to copy share to other volume:/volume1/deep, "
                 "szDestPath:%s, draverr=\\[0x%04X\\]",
                 move.copiedTo, copyCode);
        testsupport::LogCapture log;
        EXPECT_EQ(move.call(), -1);
        EXPECT_EQ(QLIBCErrGet(), DRAV_E_COPY_SHORT);
        EXPECT_TRUE(log.Has(line)) << line;
        EXPECT_FALSE(Exists("/volume2/@tmp/deep")) << "no staged copy stays";
        std::filesystem::remove_all("/volume2/deep");
    }
}

// A move whose copy cannot take the tree whole, for a listing that fails part
// way or a folder bound inside it, fails and keeps every file of its source;
// nothing stays staged and nothing bound is emptied.
TEST_F(ShortCopy, AMoveThatCannotCopyAllKeepsItsSource) {
    WriteFile("/srv/outside/kept", "not the share's");
    for (const auto &move : kMoves) {
        for (const testsupport::UncopyableCase &c : testsupport::kUncopyable) {
            SCOPED_TRACE(std::string(move.what) + ", " + c.what);
            WriteFile("/volume1/deep/a.txt", "alpha");
            for (int i = 0; i < 6; ++i) WriteFile("/volume1/deep/six/f" + std::to_string(i), "row");
            testsupport::MakeDirs("/volume1/deep/bound");
            const testsupport::Tree before = testsupport::RelativeTree("/volume1/deep");
            if (c.bindFolder) {
                ASSERT_EQ(mount("/srv/outside", "/volume1/deep/bound", nullptr, MS_BIND, nullptr),
                          0);
            }
            {
                std::unique_ptr<testsupport::FailingListing> failing;
                if (c.failListing)
                    failing = std::make_unique<testsupport::FailingListing>("/volume1/deep/six");
                EXPECT_EQ(move.call(), -1);
                if (c.failListing) {
                    EXPECT_GE(testsupport::FailingListing::Failed(), 1);
                }
            }
            if (c.bindFolder) UnbindBelowVolumes();
            EXPECT_EQ(testsupport::TreeDiff(before, testsupport::RelativeTree("/volume1/deep")),
                      "");
            EXPECT_EQ(ListTree("/srv/outside"), std::vector<std::string>{"kept"});
            EXPECT_FALSE(Exists("/volume2/@tmp/deep")) << "no staged copy stays";
            std::filesystem::remove_all("/volume1/deep");
            std::filesystem::remove_all("/volume2/deep");
        }
    }
}

// A listing that fails part way is a failing entry of the plain copy: the
// directory goes to pfnError, and a copy that stops on errors ends with it.
TEST_F(ShortCopy, AFailedListingIsAFailingEntryOfTheCopy) {
    for (int i = 0; i < 6; ++i) WriteFile("/volume1/deep/six/f" + std::to_string(i), "row");
    for (const int stop : {0, 1}) {
        SCOPED_TRACE(stop == 1 ? "stopping on errors" : "going on past errors");
        DRAV_COPY_OPTION opt{};
        opt.stopOnError = stop;
        opt.pfnError = NoteFailure;
        g_failed.clear();
        QLIBCErrSet(0);
        const testsupport::FailingListing failing("/volume1/deep/six");
        EXPECT_EQ(DRAVCopyFileCopyDirectory("/volume1/deep", "/volume2/deep", &opt),
                  stop == 1 ? -1 : 0);
        if (stop == 1) {
            EXPECT_EQ(QLIBCErrGet(), DRAV_E_COPY_SYSTEM);
        }
        EXPECT_EQ(g_failed, std::vector<std::string>{"/volume1/deep/six 32768"});
        std::filesystem::remove_all("/volume2/deep");
    }
}

namespace {

// A file of 20 MB with one block of data written 8 MiB in.
void WriteSparse(const std::string &path) {
    WriteFile(path, "");
    ASSERT_EQ(truncate(path.c_str(), 20 << 20), 0);
    FILE *f = fopen(path.c_str(), "r+e");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseek(f, 8 << 20, SEEK_SET), 0);
    const std::string block(4096, 'x');
    EXPECT_EQ(fwrite(block.data(), 1, block.size(), f), block.size());
    EXPECT_EQ(fclose(f), 0);
}

struct stat StatOf(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The calls that leave a copy of the tree.
std::vector<Walked> Copies() {
    std::vector<Walked> out;
    for (const Walked &row : kWalks)
        if (row.arrived != nullptr) out.push_back(row);
    return out;
}

}  // namespace

class BesideCp : public testsupport::TwoVolumes, public ::testing::WithParamInterface<Walked> {};

// Each copy of a tree with a sparse file and a file of two names, beside `cp
// -a` of the same tree onto the same volume: the same bytes and the same
// blocks used, holes kept. What cp -a keeps besides, the copies do not: the
// two names become two files, and ACLs are the appliance's ACL tool's to copy.
TEST_P(BesideCp, EveryFileTakesTheBlocksCpATakes) {
    const Walked &row = GetParam();
    WriteSparse("/volume1/deep/disk.img");
    WriteSparse("/volume1/deep/sub/other.img");
    WriteFile("/volume1/deep/sub/one", "linked");
    ASSERT_EQ(link("/volume1/deep/sub/one", "/volume1/deep/sub/two"), 0);
    ASSERT_EQ(testsupport::RunChild({"/bin/cp", "-a", "/volume1/deep", "/volume2/cp"}).status, 0);
    ASSERT_EQ(row.call(), 0);
    for (const char *file : {"disk.img", "sub/other.img", "sub/one", "sub/two"}) {
        SCOPED_TRACE(file);
        const std::string ours = std::string(row.arrived) + "/" + file;
        const std::string cp = std::string("/volume2/cp/") + file;
        EXPECT_EQ(ReadFile(ours), ReadFile(cp));
        EXPECT_EQ(StatOf(ours).st_size, StatOf(cp).st_size);
        EXPECT_EQ(StatOf(ours).st_blocks, StatOf(cp).st_blocks);
    }
    EXPECT_LE(StatOf("/volume2/cp/disk.img").st_blocks, 64) << "cp -a keeps the holes";
    // A tree without side files gets no side-file folder either, whose
    // blocks cp's copy would not take.
    EXPECT_EQ(testsupport::ListTree(row.arrived), testsupport::ListTree("/volume2/cp"));
}

INSTANTIATE_TEST_SUITE_P(Calls, BesideCp, ::testing::ValuesIn(Copies()));
