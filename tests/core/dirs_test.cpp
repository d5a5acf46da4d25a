// Directories entered without following a link, on real directories of the
// sandbox: a link at the end, in the middle or to a directory beside it is
// refused with nothing made or changed where it leads; missing directories are
// made with exactly the mode asked, files in the way replaced only when asked,
// links never; trees removed through descriptors, also while a second process
// swaps a link into them; one file copied between two directories open as
// descriptors: the data byte-exact, mode, owner and times as "cp -f" and
// "cp -a" give them, a link at either name never followed, and a failed copy
// leaving nothing behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "core/qlibc.h"
#include "support/child.h"
#include "support/deep_tree.h"
#include "support/failing_listing.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/kill_at_call.h"
#include "support/kill_moments.h"
#include "support/link_swapper.h"
#include "support/log_capture.h"
#include "support/mounts.h"
#include "support/planted.h"
#include "support/tree.h"

using testsupport::Exists;
using testsupport::kPlants;
using testsupport::ListTree;
using testsupport::MakeDirs;
using testsupport::ModeOf;
using testsupport::Plant;
using testsupport::PlantAt;
using testsupport::PlantLink;
using testsupport::ReadFile;
using testsupport::Victim;
using testsupport::WriteFile;

namespace {

// The directory a descriptor names, as the kernel tells it.
std::string PathOf(int fd) {
    char buf[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof(buf));
    return n < 0 ? "(none)" : std::string(buf, static_cast<size_t>(n));
}

// A directory a link may point at: its mode and entries must stay as they are.
struct Outside {
    Outside() {
        MakeDirs("/tmp/outside");
        WriteFile("/tmp/outside/kept", "x");
        EXPECT_EQ(chmod("/tmp/outside", 0750), 0);
    }
    void ExpectUntouched() const {
        EXPECT_EQ(ModeOf("/tmp/outside"), 0750u);
        EXPECT_EQ(ListTree("/tmp/outside"), std::vector<std::string>{"kept"});
    }
};

}  // namespace

TEST(DirsNoLink, ALinkAnywhereOnThePathIsRefused) {
    const Outside outside;
    MakeDirs("/tmp/root/inside");
    PlantLink("/tmp/outside", "/tmp/root/last");
    PlantLink("/tmp/outside", "/tmp/root/sub/mid");
    PlantLink("/tmp/root/inside", "/tmp/root/beside");
    WriteFile("/tmp/root/file", "a file");
    const qlibc::dirs::Make make{.mode = 0777, .replaceFile = true};
    struct Row {
        const char *path;
        int err;
    } rows[] = {
        {"/tmp/root/last", ELOOP},        {"/tmp/root/last/new", ELOOP},
        {"/tmp/root/sub/mid/new", ELOOP}, {"/tmp/root/sub/mid/new/deeper", ELOOP},
        {"/tmp/root/beside", ELOOP},      {"/tmp/root/beside/new", ELOOP},
        {"/tmp/root/../outside", EINVAL}, {"/tmp/root/./inside", EINVAL},
        {"tmp/root/inside", EINVAL},      {"", EINVAL},
    };
    for (const Row &row : rows) {
        for (const qlibc::dirs::Make *m :
             {static_cast<const qlibc::dirs::Make *>(nullptr), &make}) {
            SCOPED_TRACE(std::string(row.path) + (m != nullptr ? " making" : ""));
            errno = 0;
            EXPECT_FALSE(qlibc::dirs::OpenPath(row.path, m).Ok());
            EXPECT_EQ(errno, row.err);
            qlibc::dirs::Place place;
            if (std::string(row.path).find("/new") != std::string::npos) {
                EXPECT_FALSE(qlibc::dirs::OpenParent(row.path, &place, m));
                EXPECT_EQ(errno, row.err);
            }
            outside.ExpectUntouched();
            EXPECT_EQ(ListTree("/tmp/root/inside"), std::vector<std::string>{});
        }
    }
    // The links themselves stay: a walk never removes one, even when it may
    // replace files.
    EXPECT_EQ(testsupport::LinkOf("/tmp/root/last"), "/tmp/outside");
    EXPECT_EQ(testsupport::LinkOf("/tmp/root/beside"), "/tmp/root/inside");
    // A file in the way is no directory: refused, or replaced when asked.
    errno = 0;
    EXPECT_FALSE(qlibc::dirs::OpenPath("/tmp/root/file/new").Ok());
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(qlibc::dirs::OpenPath("/tmp/root/missing").Ok());
    EXPECT_EQ(errno, ENOENT);
    qlibc::Fd made(qlibc::dirs::OpenPath("/tmp/root/file/new", &make));
    ASSERT_TRUE(made.Ok());
    EXPECT_EQ(PathOf(made.Get()), "/tmp/root/file/new");
}

TEST(DirsNoLink, MissingDirectoriesAreMadeWithTheModeAndOwnerAsked) {
    const mode_t old = umask(077);
    const qlibc::dirs::Make make{.mode = 0751, .uid = 1024, .gid = 100};
    qlibc::Fd fd(qlibc::dirs::OpenPath("/tmp/made//a/b/", &make));
    umask(old);
    ASSERT_TRUE(fd.Ok());
    EXPECT_EQ(PathOf(fd.Get()), "/tmp/made/a/b");
    for (const char *dir : {"/tmp/made", "/tmp/made/a", "/tmp/made/a/b"}) {
        SCOPED_TRACE(dir);
        struct stat st = {};
        ASSERT_EQ(lstat(dir, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0751u) << "whatever the umask";
        EXPECT_EQ(st.st_uid, 1024u);
        EXPECT_EQ(st.st_gid, 100u);
    }
    // What is there already keeps its mode and owner.
    ASSERT_EQ(chmod("/tmp/made/a", 0700), 0);
    qlibc::Fd again(qlibc::dirs::OpenPath("/tmp/made/a/b/c", &make));
    ASSERT_TRUE(again.Ok());
    EXPECT_EQ(ModeOf("/tmp/made/a"), 0700u);
    EXPECT_EQ(ModeOf("/tmp/made/a/b/c"), 0751u);
    // Or, when asked, as mkdir(2) alone makes it.
    const mode_t before = umask(027);
    const qlibc::dirs::Make umasked{.mode = 0777, .umasked = true};
    qlibc::Fd plain(qlibc::dirs::OpenPath("/tmp/made/plain", &umasked));
    umask(before);
    ASSERT_TRUE(plain.Ok());
    EXPECT_EQ(ModeOf("/tmp/made/plain"), 0750u);

    // The parent of a path and its last name, for calls on the entry itself.
    qlibc::dirs::Place place;
    ASSERT_TRUE(qlibc::dirs::OpenParent("/tmp/made/a/b/new/", &place));
    EXPECT_EQ(PathOf(place.dir.Get()), "/tmp/made/a/b");
    EXPECT_EQ(place.name, "new");
    EXPECT_EQ(qlibc::dirs::KindAt(place.dir.Get(), place.name.c_str()),
              qlibc::dirs::Kind::kMissing);
    EXPECT_EQ(qlibc::dirs::KindAt(place.dir.Get(), "c"), qlibc::dirs::Kind::kDir);
    EXPECT_FALSE(Exists("/tmp/made/a/b/new"));
    for (const char *bad : {"/", "/tmp/made/..", "/tmp/made/."}) {
        errno = 0;
        EXPECT_FALSE(qlibc::dirs::OpenParent(bad, &place)) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
    }
    qlibc::dirs::Place top;
    ASSERT_TRUE(qlibc::dirs::OpenParent("/tmp", &top));
    EXPECT_EQ(PathOf(top.dir.Get()), "/");
    EXPECT_EQ(top.name, "tmp");
}

TEST(DirsNoLink, EntriesOfADirectory) {
    MakeDirs("/tmp/entries/dir");
    WriteFile("/tmp/entries/file", "x");
    PlantLink("/tmp/entries/dir", "/tmp/entries/link");
    qlibc::Fd dir(open("/tmp/entries", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir.Ok());
    using qlibc::dirs::Kind;
    const struct Row {
        const char *name;
        Kind kind;
        int err;  // of OpenEntry, 0 when it opens
    } rows[] = {
        {"dir", Kind::kDir, 0},       {"file", Kind::kOther, ENOTDIR},
        {"link", Kind::kLink, ELOOP}, {"missing", Kind::kMissing, ENOENT},
        {"..", Kind::kDir, EINVAL},   {"dir/", Kind::kDir, EINVAL},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qlibc::dirs::KindAt(dir.Get(), row.name), row.kind);
        errno = 0;
        qlibc::Fd fd(qlibc::dirs::OpenEntry(dir.Get(), row.name));
        EXPECT_EQ(fd.Ok(), row.err == 0);
        if (row.err != 0) {
            EXPECT_EQ(errno, row.err);
        }
    }
    const qlibc::dirs::Make replace{.mode = 0700, .replaceFile = true};
    errno = 0;
    EXPECT_FALSE(qlibc::dirs::OpenEntry(dir.Get(), "link", &replace).Ok());
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(qlibc::dirs::KindAt(dir.Get(), "link"), Kind::kLink) << "a link is never removed";
    qlibc::Fd replaced(qlibc::dirs::OpenEntry(dir.Get(), "file", &replace));
    ASSERT_TRUE(replaced.Ok());
    EXPECT_EQ(ModeOf("/tmp/entries/file"), 0700u);
}

TEST(DirsNoLink, WalksBelowAnOpenDirectory) {
    const Outside outside;
    MakeDirs("/tmp/below/a/b");
    PlantLink("/tmp/outside", "/tmp/below/a/lnk");
    qlibc::Fd top(open("/tmp/below", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(top.Ok());
    qlibc::Fd b(qlibc::dirs::OpenBelow(top.Get(), "a//b/"));
    ASSERT_TRUE(b.Ok());
    EXPECT_EQ(PathOf(b.Get()), "/tmp/below/a/b");
    qlibc::Fd self(qlibc::dirs::OpenBelow(top.Get(), ""));
    EXPECT_EQ(PathOf(self.Get()), "/tmp/below");
    const qlibc::dirs::Make make{.mode = 0700};
    for (const char *bad : {"a/lnk", "a/lnk/new", "a/../a", "/tmp/below/a"}) {
        SCOPED_TRACE(bad);
        errno = 0;
        EXPECT_FALSE(qlibc::dirs::OpenBelow(top.Get(), bad, &make).Ok());
        EXPECT_EQ(errno, std::string(bad).find("lnk") != std::string::npos ? ELOOP : EINVAL);
    }
    outside.ExpectUntouched();
    // Whether the entry was made here.
    bool made = false;
    qlibc::Fd c(qlibc::dirs::OpenEntry(b.Get(), "c", &make, &made));
    ASSERT_TRUE(c.Ok());
    EXPECT_TRUE(made);
    qlibc::Fd again(qlibc::dirs::OpenEntry(b.Get(), "c", &make, &made));
    ASSERT_TRUE(again.Ok());
    EXPECT_FALSE(made);
    EXPECT_EQ(ModeOf("/tmp/below/a/b/c"), 0700u);
}

// A tree removed as "rm -Rf" removes it, through descriptors only: the links
// in it, to a directory or a file outside, to the tree itself, go as entries,
// and nothing where they lead is touched.
TEST(DirsNoLink, TreesAreRemovedWithoutFollowingALink) {
    const Outside outside;
    WriteFile("/tmp/outside-file", "x");
    WriteFile("/tmp/rm/top/a.txt", "a");
    WriteFile("/tmp/rm/top/sub/deeper/b.txt", "b", 0000);
    MakeDirs("/tmp/rm/top/empty");
    PlantLink("/tmp/outside", "/tmp/rm/top/to-dir");
    PlantLink("/tmp/outside-file", "/tmp/rm/top/sub/to-file");
    PlantLink("/tmp/rm/top", "/tmp/rm/top/sub/to-top");
    ASSERT_EQ(chmod("/tmp/rm/top/sub/deeper", 0500), 0);
    PlantLink("/tmp/outside", "/tmp/rm/lnk");
    WriteFile("/tmp/rm/file", "f");
    qlibc::Fd rm(open("/tmp/rm", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(rm.Ok());
    EXPECT_TRUE(qlibc::dirs::RemoveTree(rm.Get(), "top"));
    EXPECT_TRUE(qlibc::dirs::RemoveTree(rm.Get(), "lnk")) << "a link goes as an entry";
    EXPECT_TRUE(qlibc::dirs::RemoveTree(rm.Get(), "file"));
    EXPECT_TRUE(qlibc::dirs::RemoveTree(rm.Get(), "missing"));
    EXPECT_EQ(ListTree("/tmp/rm"), std::vector<std::string>{});
    outside.ExpectUntouched();
    EXPECT_TRUE(Exists("/tmp/outside-file"));
    for (const char *bad : {"", ".", "..", "a/b"}) {
        errno = 0;
        EXPECT_FALSE(qlibc::dirs::RemoveTree(rm.Get(), bad)) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
    }
}

// A removal that judges what it meets: what the judge keeps stays with every
// folder above it, entries that go with their folder (side data) go only from
// a folder that is emptied otherwise, and the rest goes.
TEST(DirsNoLink, AJudgedRemovalTakesOnlyWhatItMayTake) {
    WriteFile("/tmp/rm/top/a.txt", "a");
    WriteFile("/tmp/rm/top/.side", "s");
    WriteFile("/tmp/rm/top/sub/keep.txt", "k");
    WriteFile("/tmp/rm/top/sub/b.txt", "b");
    WriteFile("/tmp/rm/top/sub/.side", "s");
    WriteFile("/tmp/rm/top/gone/c.txt", "c");
    WriteFile("/tmp/rm/top/gone/.side/d", "d");
    WriteFile("/tmp/rm/top/held/e.txt", "e");
    const ino_t held = testsupport::Inode("/tmp/rm/top/held");
    qlibc::Fd rm(open("/tmp/rm", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> judged;
    const auto judge = [&](const qlibc::dirs::Met &m, const struct stat &st) {
        judged.push_back(m.name);
        if (m.name[0] == '.') return qlibc::dirs::Verdict::kWithDir;
        const bool keep = strcmp(m.name, "keep.txt") == 0 || st.st_ino == held;
        return keep ? qlibc::dirs::Verdict::kKeep : qlibc::dirs::Verdict::kRemove;
    };
    errno = 0;
    EXPECT_FALSE(qlibc::dirs::RemoveTree(rm.Get(), "top", judge));
    EXPECT_EQ(errno, ENOTEMPTY);
    EXPECT_EQ(ListTree("/tmp/rm"),
              (std::vector<std::string>{"top", "top/.side", "top/held", "top/held/e.txt", "top/sub",
                                        "top/sub/.side", "top/sub/keep.txt"}));
    EXPECT_EQ(std::count(judged.begin(), judged.end(), "e.txt"), 0)
        << "a kept folder is not entered";
    EXPECT_EQ(std::count(judged.begin(), judged.end(), "d"), 0) << "side data is not judged";
    EXPECT_TRUE(
        qlibc::dirs::RemoveTree(rm.Get(), "top", [](const qlibc::dirs::Met &, const struct stat &) {
            return qlibc::dirs::Verdict::kRemove;
        }));
    EXPECT_EQ(ListTree("/tmp/rm"), std::vector<std::string>{});
}

// A file system mounted inside the tree (another disk, or a folder of the same
// file system bound there) is left whole, with EXDEV as rm --one-file-system
// reports it; everything else goes.
TEST(DirsNoLink, ARemovalStaysOnItsFileSystem) {
    const Outside outside;
    WriteFile("/tmp/rm/top/a.txt", "a");
    WriteFile("/tmp/rm/top/sub/z.txt", "z");
    MakeDirs("/tmp/rm/top/sub/bound");
    MakeDirs("/tmp/rm/top/disk");
    ASSERT_EQ(mount("/tmp/outside", "/tmp/rm/top/sub/bound", nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(mount("tmpfs", "/tmp/rm/top/disk", "tmpfs", 0, "size=1m"), 0);
    WriteFile("/tmp/rm/top/disk/other", "o");
    qlibc::Fd rm(open("/tmp/rm", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    errno = 0;
    EXPECT_FALSE(qlibc::dirs::RemoveTree(rm.Get(), "top"));
    EXPECT_EQ(errno, EXDEV);
    outside.ExpectUntouched();
    EXPECT_EQ(ListTree("/tmp/rm/top"), (std::vector<std::string>{"disk", "disk/other", "sub",
                                                                 "sub/bound", "sub/bound/kept"}));
    ASSERT_EQ(umount("/tmp/rm/top/sub/bound"), 0);
    ASSERT_EQ(umount("/tmp/rm/top/disk"), 0);
}

// A tree deeper than the descriptors a process may hold (the common limit of
// 1,024) is removed whole.
TEST(DirsNoLink, TreesDeeperThanTheDescriptorLimitAreRemoved) {
    testsupport::MakeDeepTree("/tmp/deep/top", 2000);
    EXPECT_EQ(testsupport::InChild([] {
                  if (!testsupport::LimitDescriptors(1024)) return 2;
                  qlibc::Fd deep(open("/tmp/deep", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                  return qlibc::dirs::RemoveTree(deep.Get(), "top") ? 0 : 1;
              }),
              0);
    EXPECT_FALSE(Exists("/tmp/deep/top"));
}

// A second process exchanges a directory of the tree with one outside that
// holds entries of the names the tree's top holds, while the removal is below
// it: climbing back, the removal never goes on in the directory outside.
TEST(DirsNoLink, ADirectoryMovedAwayDuringARemovalLeadsItNowhere) {
    const char *const kNames[] = {"b", "c", "e"};
    int removed = 0;
    const int rounds = testsupport::RunSwapRace({
        .dir = "/tmp/race/top/a",
        .link = "/tmp/victim/a",
        .prepare =
            [&] {
                std::filesystem::remove_all("/tmp/race/top");
                std::filesystem::remove_all("/tmp/victim");
                testsupport::MakeDeepTree("/tmp/race/top/a", 100);
                MakeDirs("/tmp/victim/a");
                for (const char *name : kNames) {
                    WriteFile(std::string("/tmp/race/top/") + name + "/f", "x");
                    WriteFile(std::string("/tmp/victim/") + name + "/kept", "x");
                }
            },
        .work =
            [] {
                qlibc::Fd race(open("/tmp/race", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                return qlibc::dirs::RemoveTree(race.Get(), "top") ? 0 : errno;
            },
        .check =
            [&](int result) {
                for (const char *name : kNames)
                    EXPECT_TRUE(Exists(std::string("/tmp/victim/") + name + "/kept")) << name;
                if (result == 0) {
                    ++removed;
                } else {
                    // Moved away under the walk, or moved in after it read.
                    EXPECT_TRUE(result == ESTALE || result == ENOTEMPTY) << strerror(result);
                }
            },
        .rounds = 60,
        .limit = std::chrono::seconds(6),
    });
    EXPECT_GT(rounds, 0);
    RecordProperty("removed", removed);
}

// A second process exchanges a directory inside the tree with a link to a
// directory outside while the tree is removed: the outside stays whole.
TEST(DirsNoLink, ALinkSwappedInDuringARemovalIsNotFollowed) {
    const Outside outside;
    int removed = 0;
    const int rounds = testsupport::RunSwapRace({
        .dir = "/tmp/race/top/mid",
        .link = "/tmp/race/top/swap",
        .prepare =
            [] {
                // What a round the swaps kept from removing whole left.
                std::filesystem::remove_all("/tmp/race/top");
                for (int i = 0; i < 20; ++i)
                    WriteFile("/tmp/race/top/mid/f" + std::to_string(i), "x");
                PlantLink("/tmp/outside", "/tmp/race/top/swap");
            },
        .work =
            [] {
                qlibc::Fd race(open("/tmp/race", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                return qlibc::dirs::RemoveTree(race.Get(), "top") ? 0 : -1;
            },
        .check =
            [&](int result) {
                outside.ExpectUntouched();
                if (result == 0) {
                    ++removed;
                    EXPECT_FALSE(Exists("/tmp/race/top"));
                }
            },
    });
    EXPECT_GT(rounds, 0);
    RecordProperty("removed", removed);
}

namespace {

struct stat CopyStatOf(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Source and destination directories with an aged source file of uid 1234.
struct CopyDirs {
    qlibc::Fd src, dst;
    std::string data;
    CopyDirs() {
        MakeDirs("/tmp/src");
        MakeDirs("/tmp/dst");
        // More than one chunk of the copy, with every byte value.
        for (int i = 0; i < 70000; ++i) data += static_cast<char>(i * 7);
        WriteFile("/tmp/src/f", data, 0644);
        EXPECT_EQ(lchown("/tmp/src/f", 1234, 1235), 0);
        EXPECT_EQ(chmod("/tmp/src/f", 04755), 0);
        const struct timespec times[2] = {{1000000, 5}, {2000000, 7}};
        EXPECT_EQ(utimensat(AT_FDCWD, "/tmp/src/f", times, 0), 0);
        src = qlibc::dirs::OpenPath("/tmp/src");
        dst = qlibc::dirs::OpenPath("/tmp/dst");
    }
};

}  // namespace

TEST(DirsCopyFile, ModeOwnerAndTimesAsCpKeepsThem) {
    CopyDirs d;
    const mode_t mask = umask(022);
    {
        SCOPED_TRACE("cp -f to a new name: the source's bits less the umask, no set-id bit");
        ASSERT_TRUE(qlibc::dirs::CopyFileAt(d.src.Get(), "f", d.dst.Get(), "new"));
        EXPECT_EQ(ReadFile("/tmp/dst/new"), d.data);
        const struct stat st = CopyStatOf("/tmp/dst/new");
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_EQ(st.st_uid, getuid());
        EXPECT_NE(st.st_mtim.tv_sec, 2000000);
    }
    {
        SCOPED_TRACE("cp -f over a regular file: its mode and owner kept");
        WriteFile("/tmp/dst/old", "old", 0640);
        ASSERT_EQ(lchown("/tmp/dst/old", 42, 43), 0);
        ASSERT_TRUE(qlibc::dirs::CopyFileAt(d.src.Get(), "f", d.dst.Get(), "old"));
        EXPECT_EQ(ReadFile("/tmp/dst/old"), d.data);
        const struct stat st = CopyStatOf("/tmp/dst/old");
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, 42u);
        EXPECT_EQ(st.st_gid, 43u);
    }
    {
        SCOPED_TRACE("cp -a: the source's mode, owner and times");
        // Its access time as the copies above left it.
        const time_t accessed = CopyStatOf("/tmp/src/f").st_atim.tv_sec;
        ASSERT_TRUE(qlibc::dirs::CopyFileAt(d.src.Get(), "f", d.dst.Get(), "all", {.all = true}));
        const struct stat st = CopyStatOf("/tmp/dst/all");
        EXPECT_EQ(st.st_mode & 07777, 04755u);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 1235u);
        EXPECT_EQ(st.st_mtim.tv_sec, 2000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 7);
        EXPECT_EQ(st.st_atim.tv_sec, accessed);
    }
    {
        SCOPED_TRACE("an exact mode asked, whatever the umask");
        ASSERT_TRUE(qlibc::dirs::CopyFileAt(d.src.Get(), "f", d.dst.Get(), "open", {.mode = 0777}));
        EXPECT_EQ(ModeOf("/tmp/dst/open"), 0777u);
    }
    umask(mask);
    EXPECT_EQ(ListTree("/tmp/dst"), (std::vector<std::string>{"all", "new", "old", "open"}))
        << "no temporary left";
}

TEST(DirsCopyFile, TheUmaskIsReadWithoutChangingIt) {
    // A new copy and a fixed file made in a sticky folder take the process's
    // umask, read as it stands: setting it to read it would let another
    // thread's file made meanwhile meet a mask of 0.
    CopyDirs d;
    const mode_t mask = umask(027);
    const int killed = testsupport::KilledAtCall({SYS_umask}, 1, [&] {
        if (!qlibc::dirs::CopyFileAt(d.src.Get(), "f", d.dst.Get(), "new")) return 1;
        if (QLIBCErrLogSet("/tmp/made.log", "text") != 0) return 2;
        return ModeOf("/tmp/dst/new") == 0750u && ModeOf("/tmp/made.log") == 0640u ? 0 : 3;
    });
    umask(mask);
    EXPECT_EQ(killed, 0) << "1: killed at a umask call";
}

TEST(DirsCopyFile, ALinkIsNeverFollowed) {
    CopyDirs d;
    WriteFile("/tmp/outside/secret", "root only", 0600);
    const struct stat before = CopyStatOf("/tmp/outside/secret");
    testsupport::PlantLink("/tmp/outside/secret", "/tmp/dst/f");
    ASSERT_TRUE(qlibc::dirs::CopyFileAt(d.src.Get(), "f", d.dst.Get(), "f"));
    EXPECT_TRUE(S_ISREG(CopyStatOf("/tmp/dst/f").st_mode)) << "the link replaced as an entry";
    EXPECT_EQ(ReadFile("/tmp/dst/f"), d.data);
    EXPECT_EQ(ReadFile("/tmp/outside/secret"), "root only");
    const struct stat after = CopyStatOf("/tmp/outside/secret");
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    testsupport::PlantLink("/tmp/outside/secret", "/tmp/src/link");
    errno = 0;
    EXPECT_FALSE(qlibc::dirs::CopyFileAt(d.src.Get(), "link", d.dst.Get(), "copied"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(testsupport::Exists("/tmp/dst/copied"));
}

// A tree copied as "cp -a" copies it: files, links as links, a FIFO, every
// entry's owner, mode and times; a link on the source is never followed into.
TEST(DirsCopyTree, CopiesATreeAsCpAKeepsIt) {
    CopyDirs d;
    MakeDirs("/tmp/src/t/sub/deeper");
    WriteFile("/tmp/src/t/sub/deeper/c", "c", 0600);
    testsupport::PlantLink("/tmp/outside", "/tmp/src/t/sub/out");
    WriteFile("/tmp/outside/secret", "not copied", 0600);
    ASSERT_EQ(mkfifo("/tmp/src/t/fifo", 0640), 0);
    ASSERT_EQ(rename("/tmp/src/f", "/tmp/src/t/f"), 0);
    ASSERT_EQ(chmod("/tmp/src/t/sub", 0751), 0);
    ASSERT_EQ(lchown("/tmp/src/t/sub", 1234, 1235), 0);
    const struct timespec times[2] = {{3000000, 1}, {4000000, 3}};
    ASSERT_EQ(utimensat(AT_FDCWD, "/tmp/src/t/sub", times, 0), 0);
    ASSERT_TRUE(qlibc::dirs::CopyTreeAt(d.src.Get(), "t", d.dst.Get(), "t")) << strerror(errno);
    EXPECT_EQ(testsupport::TreeDiff(testsupport::RelativeTree("/tmp/src/t"),
                                    testsupport::RelativeTree("/tmp/dst/t")),
              "");
    for (const char *rel : {"f", "sub", "sub/out", "fifo"}) {
        SCOPED_TRACE(rel);
        const struct stat from = CopyStatOf(std::string("/tmp/src/t/") + rel);
        const struct stat to = CopyStatOf(std::string("/tmp/dst/t/") + rel);
        EXPECT_EQ(to.st_mode, from.st_mode);
        EXPECT_EQ(to.st_uid, from.st_uid);
        EXPECT_EQ(to.st_gid, from.st_gid);
        EXPECT_EQ(to.st_mtim.tv_sec, from.st_mtim.tv_sec);
        EXPECT_EQ(to.st_mtim.tv_nsec, from.st_mtim.tv_nsec);
    }
    EXPECT_TRUE(S_ISLNK(CopyStatOf("/tmp/dst/t/sub/out").st_mode)) << "a link, never its target";
    errno = 0;
    EXPECT_FALSE(qlibc::dirs::CopyTreeAt(d.src.Get(), "t", d.dst.Get(), "t"));
    EXPECT_EQ(errno, EEXIST) << "a copy never goes into what is there";
}

TEST(DirsCopyFile, RefusalsAndFailuresLeaveTheDestinationAsItWas) {
    CopyDirs d;
    MakeDirs("/tmp/src/dir");
    MakeDirs("/tmp/dst/dir");
    ASSERT_EQ(mkfifo("/tmp/src/fifo", 0644), 0);
    WriteFile("/tmp/dst/kept", "kept", 0640);
    struct Case {
        const char *what, *from, *to;
        int err;
    };
    const std::vector<Case> cases = {
        {"a directory as the source", "dir", "x", EISDIR},
        {"a pipe as the source, without blocking", "fifo", "x", EINVAL},
        {"a directory at the destination", "f", "dir", EISDIR},
        {"a missing source", "none", "kept", ENOENT},
        {"a name with a slash", "f", "dir/x", EINVAL},
        {"a dot-dot name", "..", "x", EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        EXPECT_FALSE(qlibc::dirs::CopyFileAt(d.src.Get(), c.from, d.dst.Get(), c.to));
        EXPECT_EQ(errno, c.err);
    }
    {
        SCOPED_TRACE("a full file system: no space left, the old file and no temporary");
        testsupport::Mounts mounts;
        mounts.Tmpfs("tiny", "/tmp/tiny", 1);
        WriteFile("/tmp/tiny/kept", "kept", 0640);
        std::string big(3 << 20, 'b');
        WriteFile("/tmp/src/big", big);
        qlibc::Fd tiny(qlibc::dirs::OpenPath("/tmp/tiny"));
        errno = 0;
        EXPECT_FALSE(qlibc::dirs::CopyFileAt(d.src.Get(), "big", tiny.Get(), "kept"));
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_EQ(ListTree("/tmp/tiny"), std::vector<std::string>{"kept"});
        EXPECT_EQ(ReadFile("/tmp/tiny/kept"), "kept");
    }
    EXPECT_EQ(ListTree("/tmp/dst"), (std::vector<std::string>{"dir", "kept"}));
    EXPECT_EQ(ReadFile("/tmp/dst/kept"), "kept");
}

namespace {

// The entries a walk met, each as "DEPTH NAME", and the directories it left.
struct WalkLog {
    std::vector<std::string> met, left;
};

}  // namespace

// The one walk every tree job drives: each entry met once with its depth,
// only the directories the job enters listed, a depth limit kept, each
// directory left once its entries are done, with the directory above it and
// its own still open.
TEST(DirsWalk, MeetsEachEntryOnceAndLeavesEachDirectoryEntered) {
    WriteFile("/tmp/w/top/a", "a");
    WriteFile("/tmp/w/top/sub/b", "b");
    WriteFile("/tmp/w/top/sub/deeper/c", "c");
    WriteFile("/tmp/w/top/skipped/d", "d");
    qlibc::Fd w(qlibc::dirs::OpenPath("/tmp/w"));
    struct Case {
        const char *what;
        size_t maxDepth;
        std::vector<std::string> met, left;
    };
    const std::vector<Case> cases = {
        {"the whole tree",
         static_cast<size_t>(-1),
         {"0 top", "1 a", "1 skipped", "1 sub", "2 b", "2 deeper", "3 c"},
         {"deeper in sub", "sub in top", "top in w"}},
        {"the top's entries only", 1, {"0 top", "1 a", "1 skipped", "1 sub"}, {"top in w"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WalkLog log;
        const auto entry = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
            log.met.push_back(std::to_string(m.depth) + " " + m.name);
            return strcmp(m.name, "skipped") != 0 && (m.type == DT_DIR || m.depth == 0);
        };
        const auto left = [&](const qlibc::dirs::Met &m, int fd, qlibc::dirs::FirstError *) {
            const std::string above = PathOf(m.dir);
            log.left.push_back(PathOf(fd).substr(above.size() + 1) + " in " +
                               above.substr(above.rfind('/') + 1));
        };
        EXPECT_TRUE(qlibc::dirs::Walk(w.Get(), "top", {.entry = entry, .left = left},
                                      {.follow = false, .maxDepth = c.maxDepth}));
        std::sort(log.met.begin(), log.met.end());
        EXPECT_EQ(log.met, c.met);
        EXPECT_EQ(log.left, c.left);
    }
}

// A job that names what it left out gets the directory whose listing failed
// (at its depth, the entries read before it still met) and the folder on
// another mount, each once; the walk itself then notes nothing.
TEST(DirsWalk, HandsAFailedListingAndAMountBelowToTheirHooks) {
    const Outside outside;
    WriteFile("/tmp/w/top/a", "a");
    for (int i = 0; i < 6; ++i) WriteFile("/tmp/w/top/six/f" + std::to_string(i), "x");
    MakeDirs("/tmp/w/top/sub/bound");
    ASSERT_EQ(mount("/tmp/outside", "/tmp/w/top/sub/bound", nullptr, MS_BIND, nullptr), 0);
    std::vector<std::string> noted;
    const auto entry = [](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        return m.type == DT_DIR;
    };
    const auto elsewhere = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        noted.push_back("elsewhere " + std::to_string(m.depth) + " " + m.name);
    };
    const auto unlisted = [&](int fd, size_t depth, int err, qlibc::dirs::FirstError *) {
        noted.push_back("unlisted " + std::to_string(depth) + " " + PathOf(fd) + " " +
                        std::to_string(err));
    };
    {
        const testsupport::FailingListing failing("/tmp/w/top/six");
        qlibc::Fd top(qlibc::dirs::OpenPath("/tmp/w/top"));
        errno = 0;
        EXPECT_TRUE(qlibc::dirs::WalkIn(
            top.Get(), {.entry = entry, .elsewhere = elsewhere, .unlisted = unlisted}));
        EXPECT_EQ(testsupport::FailingListing::Failed(), 1);
    }
    ASSERT_EQ(umount("/tmp/w/top/sub/bound"), 0);
    std::sort(noted.begin(), noted.end());
    EXPECT_EQ(noted, (std::vector<std::string>{
                         "elsewhere 2 bound", "unlisted 1 /tmp/w/top/six " + std::to_string(EIO)}));
    outside.ExpectUntouched();
}

// A listing that fails part way (readdir's end with EIO) fails the job that
// read it, never passes for the directory's end: a copy that a move rests on
// reports it, and a removal too.
TEST(DirsWalk, AFailedListingFailsTheJob) {
    struct Case {
        const char *what;
        bool (*job)();
    };
    const std::vector<Case> cases = {
        {"a tree copy",
         [] {
             qlibc::Fd src(qlibc::dirs::OpenPath("/tmp/src")),
                 dst(qlibc::dirs::OpenPath("/tmp/dst"));
             return qlibc::dirs::CopyTreeAt(src.Get(), "t", dst.Get(), "t");
         }},
        {"a tree removal",
         [] {
             qlibc::Fd src(qlibc::dirs::OpenPath("/tmp/src"));
             return qlibc::dirs::RemoveTree(src.Get(), "t");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("/tmp/src");
        std::filesystem::remove_all("/tmp/dst");
        MakeDirs("/tmp/dst");
        WriteFile("/tmp/src/t/a", "a");
        for (int i = 0; i < 6; ++i) WriteFile("/tmp/src/t/six/f" + std::to_string(i), "x");
        const testsupport::FailingListing failing("/tmp/src/t/six");
        errno = 0;
        EXPECT_FALSE(c.job());
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(testsupport::FailingListing::Failed(), 1);
    }
}

// The one listing: a read that fails part way is told from the directory's
// end (a directory removed under its descriptor, which has none left), a
// descriptor listed before is listed from its start, and the listing stops
// where its caller found what it looked for; a fixed folder by its path only
// on a way no account can change.
TEST(DirsListing, TellsAFailedReadFromTheEndAndStopsWhereAsked) {
    for (const char *name : {"a", "b", "c"}) WriteFile(std::string("/tmp/ls/d/") + name, "x");
    for (int i = 0; i < 6; ++i) WriteFile("/tmp/ls/six/f" + std::to_string(i), "x");
    WriteFile("/tmp/ls/file", "x");
    MakeDirs("/tmp/ls/open/d");
    ASSERT_EQ(chmod("/tmp/ls/open", 0777), 0);  // writable by all, not sticky
    struct Case {
        const char *what;
        const char *dir = nullptr;      // listed through a descriptor of it
        const char *rootDir = nullptr;  // listed by its fixed path
        bool stopAtFirst = false, listedBefore = false, removed = false, failing = false;
        bool ok = true;
        int err = 0;
        std::vector<std::string> met = {};  // in name order
    };
    const std::vector<std::string> abc = {"a", "b", "c"};
    const Case cases[] = {
        {.what = "every entry but . and ..", .dir = "/tmp/ls/d", .met = abc},
        {.what = "stopped at the first entry", .dir = "/tmp/ls/d", .stopAtFirst = true},
        {.what = "a descriptor listed before",
         .dir = "/tmp/ls/d",
         .listedBefore = true,
         .met = abc},
        {.what = "a directory removed under its descriptor",
         .dir = "/tmp/ls/gone",
         .removed = true},
        {.what = "a descriptor of a file", .dir = "/tmp/ls/file", .ok = false, .err = ENOTDIR},
        {.what = "a read that fails part way",
         .dir = "/tmp/ls/six",
         .failing = true,
         .ok = false,
         .err = EIO},
        {.what = "a fixed folder", .rootDir = "/tmp/ls/d", .met = abc},
        {.what = "a fixed folder missing", .rootDir = "/tmp/ls/none", .ok = false, .err = ENOENT},
        {.what = "a fixed folder below one all can write",
         .rootDir = "/tmp/ls/open/d",
         .ok = false,
         .err = EPERM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> met;
        const auto each = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
            EXPECT_EQ(m.depth, 1u);
            met.emplace_back(m.name);
            return c.stopAtFirst;
        };
        bool ok = false;
        errno = 0;
        if (c.rootDir != nullptr) {
            ok = qlibc::dirs::EachEntryInRootDir(c.rootDir, each);
        } else {
            if (c.removed) MakeDirs(c.dir);
            qlibc::Fd fd(open(c.dir, O_RDONLY | O_CLOEXEC));
            ASSERT_TRUE(fd.Ok());
            if (c.removed) {
                ASSERT_EQ(rmdir(c.dir), 0);
            }
            if (c.listedBefore) {
                ASSERT_TRUE(qlibc::dirs::EachEntryIn(fd.Get(), each));
                met.clear();
            }
            std::optional<testsupport::FailingListing> failing;
            if (c.failing) failing.emplace(c.dir);
            errno = 0;
            ok = qlibc::dirs::EachEntryIn(fd.Get(), each);
            if (c.failing) {
                EXPECT_EQ(testsupport::FailingListing::Failed(), 1);
            }
        }
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(errno, c.err);
        }
        std::sort(met.begin(), met.end());
        if (c.stopAtFirst) {
            EXPECT_EQ(met.size(), 1u);
        } else if (!c.failing) {
            EXPECT_EQ(met, c.met);
        }
    }
}

// A folder bound inside the source (or another disk mounted there) is not
// copied, and the copy fails, so that a move resting on it keeps its source.
TEST(DirsCopyTree, AMountInsideTheSourceFailsTheCopy) {
    const Outside outside;
    WriteFile("/tmp/src/t/a", "a");
    MakeDirs("/tmp/src/t/sub/bound");
    MakeDirs("/tmp/dst");
    ASSERT_EQ(mount("/tmp/outside", "/tmp/src/t/sub/bound", nullptr, MS_BIND, nullptr), 0);
    qlibc::Fd src(qlibc::dirs::OpenPath("/tmp/src")), dst(qlibc::dirs::OpenPath("/tmp/dst"));
    errno = 0;
    EXPECT_FALSE(qlibc::dirs::CopyTreeAt(src.Get(), "t", dst.Get(), "t"));
    EXPECT_EQ(errno, EXDEV);
    EXPECT_FALSE(Exists("/tmp/dst/t/sub/bound/kept")) << "nothing of the bound folder copied";
    ASSERT_EQ(umount("/tmp/src/t/sub/bound"), 0);
    outside.ExpectUntouched();
}

// Trees deeper than the descriptors a process may hold (the common limit of
// 1,024) are copied whole.
TEST(DirsCopyTree, TreesDeeperThanTheDescriptorLimitAreCopied) {
    testsupport::MakeDeepTree("/tmp/deep/top", 2000);
    MakeDirs("/tmp/copy");
    EXPECT_EQ(testsupport::InChild([] {
                  if (!testsupport::LimitDescriptors(1024)) return 2;
                  qlibc::Fd deep(qlibc::dirs::OpenPath("/tmp/deep"));
                  qlibc::Fd copy(qlibc::dirs::OpenPath("/tmp/copy"));
                  return qlibc::dirs::CopyTreeAt(deep.Get(), "top", copy.Get(), "top") ? 0 : 1;
              }),
              0);
    bool leaf = false;
    EXPECT_EQ(testsupport::DeepTreeLevels("/tmp/copy/top", &leaf), 2000);
    EXPECT_TRUE(leaf);
}

namespace {

// An ACL as the kernel stores it in system.posix_acl_access: the owner rw-,
// the group r--, a named group r--, the mask rw-, others nothing. Its mode
// is 0660 and its group reads only.
std::string Acl() {
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const Entry entries[] = {
        {0x01, 6, 0xFFFFFFFF}, {0x04, 4, 0xFFFFFFFF}, {0x08, 4, 100},
        {0x10, 6, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF},
    };
    std::string acl(4, '\0');
    acl[0] = 2;  // the version, little-endian
    for (const Entry &e : entries) acl.append(reinterpret_cast<const char *>(&e), sizeof(e));
    return acl;
}

// Every attribute of the entry (never through a link), "NAME=VALUE" each.
std::vector<std::string> AttributesOf(const std::string &path) {
    std::vector<std::string> out;
    char names[4096];
    const ssize_t n = llistxattr(path.c_str(), names, sizeof(names));
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t v = lgetxattr(path.c_str(), names + at, value, sizeof(value));
        out.push_back(std::string(names + at) + "=" +
                      std::string(value, static_cast<size_t>(std::max<ssize_t>(v, 0))));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A tree as a service's database holds it: a file with an ACL, attributes of
// the user's, two names of one file, and a file of 20 MB with one block
// written (the rest a hole).
void MakeRichTree(const std::string &top) {
    WriteFile(top + "/db", "rows", 0660);
    const std::string acl = Acl();
    ASSERT_EQ(setxattr((top + "/db").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
              0)
        << strerror(errno);
    ASSERT_EQ(setxattr((top + "/db").c_str(), "user.note", "kept", 4, 0), 0) << strerror(errno);
    ASSERT_EQ(setxattr(top.c_str(), "user.dir", "d", 1, 0), 0);
    WriteFile(top + "/one", "linked");
    MakeDirs(top + "/sub");
    ASSERT_EQ(link((top + "/one").c_str(), (top + "/sub/two").c_str()), 0);
    qlibc::Fd sparse(open((top + "/sparse").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_EQ(pwrite(sparse.Get(), std::string(4096, 's').data(), 4096, 8 << 20), 4096);
    ASSERT_EQ(ftruncate(sparse.Get(), 20 << 20), 0);
}

}  // namespace

// A tree copied by CopyTreeAt as cp -a copies it: the ACL (without it the
// file's group could write), the user attributes, the two names of one file
// still one file, the holes of a sparse file kept (as few blocks used as cp
// --sparse=always uses).
TEST(DirsCopyTree, KeepsAclsAttributesLinksAndHolesAsCpA) {
    MakeRichTree("/tmp/src/t");
    MakeDirs("/tmp/ours");
    MakeDirs("/tmp/cp");
    ASSERT_EQ(testsupport::RunChild({"/bin/cp", "-a", "/tmp/src/t", "/tmp/cp/t"}).status, 0);
    qlibc::Fd src(qlibc::dirs::OpenPath("/tmp/src")), ours(qlibc::dirs::OpenPath("/tmp/ours"));
    ASSERT_TRUE(qlibc::dirs::CopyTreeAt(src.Get(), "t", ours.Get(), "t")) << strerror(errno);
    EXPECT_EQ(AttributesOf("/tmp/ours/t/db"), AttributesOf("/tmp/src/t/db"));
    EXPECT_EQ(AttributesOf("/tmp/ours/t/db").size(), 2u);
    for (const char *rel : {"", "/db", "/one", "/sub", "/sub/two", "/sparse"}) {
        SCOPED_TRACE(rel);
        const struct stat mine = CopyStatOf(std::string("/tmp/ours/t") + rel);
        const struct stat theirs = CopyStatOf(std::string("/tmp/cp/t") + rel);
        EXPECT_EQ(AttributesOf(std::string("/tmp/ours/t") + rel),
                  AttributesOf(std::string("/tmp/cp/t") + rel));
        EXPECT_EQ(mine.st_mode, theirs.st_mode);
        EXPECT_EQ(mine.st_nlink, theirs.st_nlink);
        EXPECT_EQ(mine.st_blocks, theirs.st_blocks);
        EXPECT_EQ(mine.st_size, theirs.st_size);
    }
    EXPECT_EQ(CopyStatOf("/tmp/ours/t/one").st_ino, CopyStatOf("/tmp/ours/t/sub/two").st_ino);
    EXPECT_EQ(ReadFile("/tmp/ours/t/sparse"), ReadFile("/tmp/src/t/sparse"));
}

// A sparse file of 20 MB with one block written takes at the destination
// the blocks cp --sparse=always gives it, copied by each copy of the core.
TEST(DirsCopyFile, HolesAreKeptByEveryCopy) {
    MakeRichTree("/tmp/src/t");
    MakeDirs("/tmp/dst");
    ASSERT_EQ(testsupport::RunChild({"/bin/cp", "--sparse=always", "/tmp/src/t/sparse", "/tmp/cp"})
                  .status,
              0);
    const blkcnt_t blocks = CopyStatOf("/tmp/cp").st_blocks;
    ASSERT_LT(blocks, 100) << "cp keeps the hole";
    qlibc::Fd src(qlibc::dirs::OpenPath("/tmp/src/t")), dst(qlibc::dirs::OpenPath("/tmp/dst"));
    struct Case {
        const char *what, *name;
        bool (*copy)(int src, int dst, const char *name);
    };
    const std::vector<Case> cases = {
        {"CopyFileAt to a new name", "new",
         [](int s, int d, const char *n) { return qlibc::dirs::CopyFileAt(s, "sparse", d, n); }},
        {"CopyFileAt over a file", "over",
         [](int s, int d, const char *n) {
             WriteFile(std::string("/tmp/dst/") + n, "old");
             return qlibc::dirs::CopyFileAt(s, "sparse", d, n);
         }},
        {"CopyTreeAt", "tree",
         [](int s, int d, const char *n) { return qlibc::dirs::CopyTreeAt(s, "sparse", d, n); }},
        {"CopyFd", "fd",
         [](int s, int d, const char *n) {
             qlibc::Fd in(openat(s, "sparse", O_RDONLY | O_CLOEXEC));
             qlibc::Fd out(openat(d, n, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
             return qlibc::CopyFd(in.Get(), out.Get()) == qlibc::CopyEnd::kDone;
         }},
    };
    const std::string data = ReadFile("/tmp/src/t/sparse");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.copy(src.Get(), dst.Get(), c.name)) << strerror(errno);
        const std::string path = std::string("/tmp/dst/") + c.name;
        EXPECT_EQ(CopyStatOf(path).st_blocks, blocks);
        EXPECT_EQ(ReadFile(path), data);
    }
    EXPECT_EQ(ListTree("/tmp/dst"), (std::vector<std::string>{"fd", "new", "over", "tree"}))
        << "no temporary left";
}

// The place of a path: its parent entered without a link, from "/" or from
// the working directory, and its last component.
TEST(DirsNoLink, ThePlaceOfAPath) {
    const Outside outside;
    MakeDirs("/tmp/place/a/b");
    PlantLink("/tmp/outside", "/tmp/place/lnk");
    ASSERT_EQ(chdir("/tmp/place"), 0);
    struct Case {
        const char *what, *path, *dir, *name;
        int err;
    };
    const std::vector<Case> cases = {
        {"absolute", "/tmp/place/a/b", "/tmp/place/a", "b", 0},
        {"a trailing slash", "/tmp/place/a/", "/tmp/place", "a", 0},
        {"below the root", "/tmp", "/", "tmp", 0},
        {"relative", "a/b", "/tmp/place/a", "b", 0},
        {"one relative name", "a", "/tmp/place", "a", 0},
        {"a link on the way", "/tmp/place/lnk/kept", nullptr, nullptr, ELOOP},
        {"the root", "/", nullptr, nullptr, EINVAL},
        {"empty", "", nullptr, nullptr, EINVAL},
        {"a dot-dot end", "a/..", nullptr, nullptr, EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qlibc::dirs::Place place;
        errno = 0;
        ASSERT_EQ(qlibc::dirs::PlaceOf(c.path, &place), c.err == 0);
        if (c.err != 0) {
            EXPECT_EQ(errno, c.err);
            continue;
        }
        EXPECT_EQ(PathOf(place.dir.Get()), c.dir);
        EXPECT_EQ(place.name, c.name);
    }
    ASSERT_EQ(chdir("/"), 0);
    outside.ExpectUntouched();
}

// The by-path forms a fixed folder or file of the system's goes through in
// place of "mkdir -p" and "cp": each path taken from "/" (or the working
// directory) without a link, and the reason of a failure in errno, which a
// caller that lets a missing source pass relies on.
TEST(DirsByPath, MakeDirsAndCopyFilePathAsMkdirPAndCp) {
    const Outside outside;
    MakeDirs("/tmp/bypath/have");
    WriteFile("/tmp/bypath/src", "data", 0640);
    WriteFile("/tmp/bypath/have/old", "old", 0600);
    WriteFile("/tmp/bypath/file", "");
    PlantLink("/tmp/outside", "/tmp/bypath/lnk");
    ASSERT_EQ(chdir("/tmp/bypath"), 0);
    const mode_t mask = umask(027);
    struct Case {
        const char *what, *made;  // MakeDirs of made, or (src == nullptr) a copy
        const char *src, *dst;
        int err;
    };
    const std::vector<Case> cases = {
        {"folders made on the way", "/tmp/bypath/new/a/b", nullptr, nullptr, 0},
        {"relative, and there already", "have", nullptr, nullptr, 0},
        {"a link on the way", "/tmp/bypath/lnk/made", nullptr, nullptr, ELOOP},
        {"a file in the way", "/tmp/bypath/file/made", nullptr, nullptr, ENOTDIR},
        {"a copy to a new name", nullptr, "/tmp/bypath/src", "/tmp/bypath/have/new", 0},
        {"a copy over a file, relative", nullptr, "src", "have/old", 0},
        {"a missing source", nullptr, "/tmp/bypath/none", "/tmp/bypath/have/none", ENOENT},
        {"a link on the source's way", nullptr, "/tmp/bypath/lnk/kept", "/tmp/bypath/have/k",
         ELOOP},
        {"a link on the copy's way", nullptr, "/tmp/bypath/src", "/tmp/bypath/lnk/src", ELOOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        const bool done = c.made != nullptr ? qlibc::dirs::MakeDirs(c.made)
                                            : qlibc::dirs::CopyFilePath(c.src, c.dst);
        EXPECT_EQ(done, c.err == 0);
        if (c.err != 0) {
            EXPECT_EQ(errno, c.err);
        } else if (c.made != nullptr) {
            EXPECT_TRUE(std::filesystem::is_directory(c.made));
        } else {
            EXPECT_EQ(ReadFile(c.dst), "data");
        }
    }
    umask(mask);
    EXPECT_EQ(ModeOf("/tmp/bypath/new"), 0750u) << "0777 less the umask";
    EXPECT_EQ(ModeOf("/tmp/bypath/new/a/b"), 0750u);
    EXPECT_EQ(ModeOf("/tmp/bypath/have/new"), 0640u);
    EXPECT_EQ(ModeOf("/tmp/bypath/have/old"), 0600u) << "a file copied over keeps its mode";
    EXPECT_FALSE(Exists("/tmp/bypath/have/none"));
    ASSERT_EQ(chdir("/"), 0);
    outside.ExpectUntouched();
}

// Copies over a file killed at random moments: what one left (a temporary
// whose copy no longer runs) goes with the next copy into the directory.
TEST(DirsCopyFile, WhatAKilledCopyLeftGoesWithTheNextCopy) {
    WriteFile("/tmp/src/big", std::string(4 << 20, 'b'));
    WriteFile("/tmp/src/small", "s");
    MakeDirs("/tmp/dst");
    std::mt19937 rng(65);
    int left = 0;
    const auto copy = [](const char *from, const char *to) {
        qlibc::Fd src(qlibc::dirs::OpenPath("/tmp/src")), dst(qlibc::dirs::OpenPath("/tmp/dst"));
        return qlibc::dirs::CopyFileAt(src.Get(), from, dst.Get(), to);
    };
    testsupport::KillAtRandomMoments(
        30, rng, [] { WriteFile("/tmp/dst/over", "old"); },
        [&] {
            for (int i = 0; i < 10; ++i)
                if (!copy("big", "over")) return 1;
            return 0;
        },
        [] {},
        [&] {
            left += ListTree("/tmp/dst").size() > 1;
            ASSERT_TRUE(copy("small", "next"));
            EXPECT_EQ(ListTree("/tmp/dst"), (std::vector<std::string>{"next", "over"}));
            ASSERT_EQ(unlink("/tmp/dst/next"), 0);
        });
    EXPECT_GT(left, 0) << "some kill came inside a copy";
}

// A second process exchanges a directory of the source with a link to a
// directory outside while the tree is copied: nothing of the outside is
// copied, and it stays as it was.
TEST(DirsCopyTree, ALinkSwappedInDuringACopyIsNotFollowed) {
    const Outside outside;
    int copied = 0;
    const int rounds = testsupport::RunSwapRace({
        .dir = "/tmp/race/top/mid",
        .link = "/tmp/race/top/swap",
        .prepare =
            [] {
                std::filesystem::remove_all("/tmp/race");
                std::filesystem::remove_all("/tmp/copy");
                MakeDirs("/tmp/copy");
                for (int i = 0; i < 20; ++i)
                    WriteFile("/tmp/race/top/mid/f" + std::to_string(i), "x");
                PlantLink("/tmp/outside", "/tmp/race/top/swap");
            },
        .work =
            [] {
                qlibc::Fd race(qlibc::dirs::OpenPath("/tmp/race"));
                qlibc::Fd copy(qlibc::dirs::OpenPath("/tmp/copy"));
                return qlibc::dirs::CopyTreeAt(race.Get(), "top", copy.Get(), "top") ? 0 : -1;
            },
        .check =
            [&](int result) {
                outside.ExpectUntouched();
                for (const std::string &rel : ListTree("/tmp/copy"))
                    EXPECT_EQ(rel.find("kept"), std::string::npos) << rel;
                copied += result == 0;
            },
    });
    EXPECT_GT(rounds, 0);
    RecordProperty("copied", copied);
}

// Fixed paths of root's in /tmp, which every account can write: whatever an
// account planted at the name (a link, a dangling link, a fifo, a hard link of
// a file of root's, a folder or a file of its own) is never written through,
// and is either taken away for a fresh file or folder of root's or refused; a
// way through a folder that others can write, or that is not root's, is
// refused; a clean name is made with exactly the mode asked, and a file of
// root's found there is used as it is.
namespace {

// The entry itself: a regular file (or folder) of root's, one link, mode as given.
void ExpectRootsOwn(const std::string &path, mode_t type, mode_t mode) {
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & S_IFMT, type) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
    EXPECT_EQ(st.st_uid, 0u) << path;
    if (type == S_IFREG) {
        EXPECT_EQ(st.st_nlink, 1u) << path;
    }
}

void Clear(const std::string &path) {
    (void)unlink(path.c_str());
    (void)unlink((path + "/inside").c_str());
    (void)rmdir(path.c_str());
}

}  // namespace

TEST(DirsRootFile, WhatAnAccountPlantedIsReplacedNeverWrittenThrough) {
    const Victim victim;
    const std::string path = "/tmp/fixed.file";
    for (Plant plant : kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        Clear(path);
        PlantAt(plant, path, victim.Path());
        qlibc::Fd fd(qlibc::dirs::OpenRootFile(path, O_WRONLY | O_CREAT | O_TRUNC, {.mode = 0640}));
        ASSERT_TRUE(fd.Ok()) << strerror(errno);
        ASSERT_EQ(write(fd.Get(), "root's\n", 7), 7);
        victim.ExpectKept();
        ExpectRootsOwn(path, S_IFREG, 0640);
        EXPECT_EQ(ReadFile(path), "root's\n");
    }
}

TEST(DirsRootFile, WhatAnAccountPlantedIsRefusedWhenNotToBeReplaced) {
    const Victim victim;
    const std::string path = "/tmp/fixed.file";
    struct Row {
        const char *what;
        int flags;
        qlibc::dirs::RootFile how;
    } rows[] = {
        {"made, planted left", O_WRONLY | O_CREAT | O_TRUNC, {.replacePlanted = false}},
        {"only opened for writing", O_WRONLY | O_TRUNC, {}},
        {"only opened for reading", O_RDONLY, {}},
    };
    for (const Row &row : rows) {
        for (Plant plant : kPlants) {
            SCOPED_TRACE(std::string(row.what) + ": " + testsupport::NameOf(plant));
            Clear(path);
            PlantAt(plant, path, victim.Path());
            testsupport::LogCapture log;
            errno = 0;
            EXPECT_FALSE(qlibc::dirs::OpenRootFile(path, row.flags, row.how).Ok());
            EXPECT_EQ(errno, EPERM);
            EXPECT_TRUE(log.Has(
                "dirs_root_path.cpp:[0-9]+ refused /tmp/fixed.file: .* of uid [0-9]+.* found at "
                "fixed.file"))
                << testing::PrintToString(log.Texts());
            victim.ExpectKept();
        }
    }
    Clear(path);
}

TEST(DirsRootFile, AFileOfRootsIsUsedAsItIsAndAMissingOneMade) {
    const std::string path = "/tmp/fixed.file";
    {
        SCOPED_TRACE("missing: made with exactly the mode, whatever the umask");
        const mode_t old = umask(0077);
        qlibc::Fd fd(qlibc::dirs::OpenRootFile(path, O_WRONLY | O_CREAT, {.mode = 0644}));
        umask(old);
        ASSERT_TRUE(fd.Ok());
        ExpectRootsOwn(path, S_IFREG, 0644);
        EXPECT_EQ(fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC, 0);
    }
    {
        SCOPED_TRACE("root's own: the same file, truncated only when asked");
        WriteFile(path, "kept", 0600);
        const ino_t before = testsupport::Inode(path);
        qlibc::Fd keep(qlibc::dirs::OpenRootFile(path, O_RDWR | O_CREAT));
        ASSERT_TRUE(keep.Ok());
        EXPECT_EQ(ReadFile(path), "kept");
        qlibc::Fd cut(qlibc::dirs::OpenRootFile(path, O_RDWR | O_CREAT | O_TRUNC));
        ASSERT_TRUE(cut.Ok());
        EXPECT_EQ(ReadFile(path), "");
        EXPECT_EQ(testsupport::Inode(path), before);
        ExpectRootsOwn(path, S_IFREG, 0600);
    }
    {
        SCOPED_TRACE("O_EXCL: any entry there refused");
        errno = 0;
        EXPECT_FALSE(qlibc::dirs::OpenRootFile(path, O_WRONLY | O_CREAT | O_EXCL).Ok());
        EXPECT_EQ(errno, EEXIST);
    }
    {
        SCOPED_TRACE("a fifo in a folder of root's alone: refused, never waited on");
        ASSERT_EQ(mkfifo("/etc/fixed.fifo", 0600), 0);
        errno = 0;
        EXPECT_FALSE(qlibc::dirs::OpenRootFile("/etc/fixed.fifo", O_WRONLY).Ok());
        EXPECT_EQ(errno, EPERM);
    }
}

TEST(DirsRootDir, WhatAnAccountPlantedIsReplacedOrRefused) {
    const Victim victim;
    const std::string path = "/tmp/fixed.dir";
    const qlibc::dirs::Make replace{.mode = 0755, .replacePlanted = true};
    const qlibc::dirs::Make keep{.mode = 0755};
    for (Plant plant : kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        Clear(path);
        PlantAt(plant, path, victim.Path());
        errno = 0;
        EXPECT_FALSE(qlibc::dirs::OpenRootDir(path, &keep).Ok());
        EXPECT_EQ(errno, EPERM);
        EXPECT_FALSE(qlibc::dirs::OpenRootDir(path).Ok());
        qlibc::Fd dir(qlibc::dirs::OpenRootDir(path, &replace));
        ASSERT_TRUE(dir.Ok()) << strerror(errno);
        ExpectRootsOwn(path, S_IFDIR, 0755);
        // What root then makes inside lands in its own folder.
        qlibc::Fd inside(openat(dir.Get(), "inside", O_WRONLY | O_CREAT | O_NOFOLLOW, 0600));
        EXPECT_TRUE(inside.Ok());
        victim.ExpectKept();
        EXPECT_EQ(testsupport::ListTree(path), std::vector<std::string>{"inside"});
    }
    // Only the account's folder is left, whole, beside the name; nothing
    // else of the account's stays in /tmp.
    std::vector<std::string> left;
    for (const std::string &name : testsupport::ListTree("/tmp"))
        if (name.find(".planted") != std::string::npos) left.push_back(name);
    ASSERT_EQ(left.size(), 2u) << testing::PrintToString(left);
    EXPECT_EQ(left[0].rfind(".fixed.dir.planted.", 0), 0u) << left[0];
    EXPECT_EQ(left[1], left[0] + "/inside ->");
}

TEST(DirsRootDir, AWayOthersCanChangeIsRefused) {
    const Victim victim;
    MakeDirs("/tmp/open/sub");
    ASSERT_EQ(chmod("/tmp/open", 0777), 0);  // writable by all, not sticky
    MakeDirs("/tmp/theirs");
    ASSERT_EQ(chown("/tmp/theirs", testsupport::kAccount, testsupport::kAccount), 0);
    testsupport::PlantLink("/etc", "/tmp/via");
    MakeDirs("/tmp/group");
    ASSERT_EQ(chmod("/tmp/group", 0775), 0);
    const qlibc::dirs::Make make{.mode = 0755, .replacePlanted = true};
    struct Row {
        const char *what;
        const char *path;
        int err;
    } rows[] = {
        {"below a folder all can write", "/tmp/open/sub/made", EPERM},
        {"below a folder of the account's", "/tmp/theirs/made", EPERM},
        {"through a link on the way", "/tmp/via/made", EPERM},
        {"below a folder its group can write", "/tmp/group/made", EPERM},
        {"a way that is not there is not laid", "/tmp/none/made", ENOENT},
        {"a '..' part", "/tmp/../etc/made", EINVAL},
        {"a relative path", "tmp/made", EINVAL},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        errno = 0;
        EXPECT_FALSE(qlibc::dirs::OpenRootDir(row.path, &make).Ok());
        EXPECT_EQ(errno, row.err);
        const std::string file = std::string(row.path) + "/file";
        errno = 0;
        EXPECT_FALSE(qlibc::dirs::OpenRootFile(file, O_WRONLY | O_CREAT | O_TRUNC).Ok());
        EXPECT_EQ(errno, row.err);
        EXPECT_FALSE(Exists(row.path)) << row.path;
    }
    EXPECT_FALSE(Exists("/etc/made"));
    EXPECT_FALSE(Exists("/tmp/open/sub/made"));
    victim.ExpectKept();
}

TEST(DirsRootDir, AMissingFolderIsMadeAndRootsOwnIsKept) {
    const qlibc::dirs::Make make{.mode = 0750, .replacePlanted = true};
    const mode_t old = umask(0077);
    qlibc::Fd made(qlibc::dirs::OpenRootDir("/tmp/fixed.dir", &make));
    umask(old);
    ASSERT_TRUE(made.Ok());
    ExpectRootsOwn("/tmp/fixed.dir", S_IFDIR, 0750);
    WriteFile("/tmp/fixed.dir/kept", "kept");
    qlibc::Fd again(qlibc::dirs::OpenRootDir("/tmp/fixed.dir", &make));
    ASSERT_TRUE(again.Ok());
    EXPECT_EQ(ReadFile("/tmp/fixed.dir/kept"), "kept");
    // The sticky /tmp itself is a way, and so a parent.
    qlibc::dirs::Place place;
    ASSERT_TRUE(qlibc::dirs::OpenRootParent("/tmp/fixed.dir/kept", &place));
    EXPECT_EQ(place.name, "kept");
}
