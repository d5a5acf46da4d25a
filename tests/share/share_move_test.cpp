// Share relocation between real volumes: an ext4 image at "/volume1" and an
// ext2 image at "/volume2" on loop devices that the space map names as volumes,
// the moves of each mode, the removal guard's path table, the move into a
// volume's "@tmp", a directory moved onto a tmpfs at "/volumeUSB1/usbshare1",
// links planted on the paths or swapped in by a second process while a call
// runs (also at every side file the moves, copies and attribute calls write;
// links, named pipes and hard links planted by a process of nobody's), and
// moves killed at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "core/qlibc.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/copy_tree.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/kill_moments.h"
#include "support/link_swapper.h"
#include "support/log_capture.h"
#include "support/loop_device.h"
#include "support/mounts.h"
#include "support/space_fixture.h"
#include "support/tree.h"
#include "support/two_volumes.h"
#include "support/wait.h"

using testsupport::Exists;
using testsupport::ListTree;
using testsupport::MakeDirs;
using testsupport::ModeOf;
using testsupport::ReadFile;
using testsupport::RelativeTree;
using testsupport::Tree;
using testsupport::WithoutSideFiles;
using testsupport::WriteFile;

namespace {

// A share's tree: the copy tests' tree without its link (a copy leaves links
// out), its side files, and an AppleDouble file.
void PlantShare(const std::string &top) {
    testsupport::PlantTree(top);
    ASSERT_EQ(unlink((top + "/link").c_str()), 0);
    testsupport::PlantSideFiles(top);
    WriteFile(top + "/sub/._b.bin", testsupport::Golden("two_entry_resource.hex"));
}

// The ACL tool's calls with "-copy" from one path to another.
int AclCopies(const std::string &from, const std::string &to) {
    int n = 0;
    for (const auto &call : testsupport::Appliance::Calls())
        n += call == std::vector<std::string>{"/usr/drav/bin/dravacltool", "-copy", from, to};
    return n;
}

using Relocation = testsupport::TwoVolumes;

std::vector<std::string> Listed(const std::string &root) {
    std::vector<std::string> out;
    for (const auto &[path, e] : WithoutSideFiles(RelativeTree(root)))
        if (path != ".") out.push_back(path);
    return out;
}

// The tree that arrives, the share directory itself with the mode given, and
// its side files in the destination's form: the streams and the directory
// form as they were, the AppleDouble file as the stream of its file.
void ExpectArrived(const Tree &before, const std::string &at, mode_t rootMode = 0777) {
    Tree want = WithoutSideFiles(before);
    want.at(".").mode = rootMode;
    const Tree got = RelativeTree(at);
    EXPECT_EQ(testsupport::TreeDiff(want, WithoutSideFiles(got)), "");
    for (const char *side :
         {"@eaDir/a.txt@DravEAStream", "@eaDir/a.txt@DravResource", "@eaDir/sub/.cover"}) {
        ASSERT_EQ(got.count(side), 1u) << side;
        EXPECT_EQ(got.at(side).data, before.at(side).data) << side;
    }
    ASSERT_EQ(got.count("sub/@eaDir/b.bin@DravEAStream"), 1u);
    EXPECT_EQ(got.at("sub/@eaDir/b.bin@DravEAStream").data, before.at("sub/._b.bin").data);
}

TEST_F(Relocation, ModesAcrossVolumes) {
    const std::string old = "/volume1/photo", moved = "/volume2/photo";
    {
        SCOPED_TRACE("mode 3: the whole tree arrives with its side files");
        PlantShare(old);
        WriteFile("/volume2/@tmp/other/keep", "not ours");
        const Tree before = RelativeTree(old);
        ASSERT_EQ(DRAVShareMove(old.c_str(), moved.c_str(), DRAV_SHARE_MOVE_ALL, nullptr), 0);
        ExpectArrived(before, moved);
        EXPECT_FALSE(Exists(old));
        EXPECT_EQ(ListTree("/volume2/@tmp"), (std::vector<std::string>{"other", "other/keep"}))
            << "only the unrelated entry is left in @tmp";
        EXPECT_EQ(AclCopies(old, moved), 1);
        std::filesystem::remove_all(moved);
    }
    {
        SCOPED_TRACE("mode 3 with options: they are set to copy with ACLs");
        PlantShare(old);
        DRAV_COPY_OPTION opt{};
        opt.move = 1;
        ASSERT_EQ(DRAVShareMove(old.c_str(), moved.c_str(), DRAV_SHARE_MOVE_ALL, &opt), 0);
        EXPECT_EQ(opt.move, 0);
        EXPECT_EQ(opt.copyAcl, 1);
        EXPECT_GE(AclCopies(old + "/a.txt", "/volume2/@tmp/photo/a.txt"), 1);
        std::filesystem::remove_all(moved);
    }
    {
        SCOPED_TRACE("mode 1 onto a read-only volume: nothing written");
        PlantShare(old);
        std::filesystem::remove_all("/volume2/@tmp");
        ReadOnly("/volume2", true);
        testsupport::LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVShareMove(old.c_str(), moved.c_str(), DRAV_SHARE_MOVE_TO_TMP, nullptr), -1);
        EXPECT_EQ(QLIBCErrGet(), DRAV_E_MOVE_READONLY);
        EXPECT_TRUE(log.Has(".*:[0-9]+ /volume2 is crashed"));
        ReadOnly("/volume2", false);
        EXPECT_EQ(ListTree("/volume2"), (std::vector<std::string>{"lost+found"}));
    }
    {
        SCOPED_TRACE("mode 2 without a staged copy: 0x3A00, the destination cleaned");
        WriteFile(moved + "/stale", "x");
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVShareMove(old.c_str(), moved.c_str(), DRAV_SHARE_MOVE_FROM_TMP, nullptr), -1);
        EXPECT_EQ(QLIBCErrGet(), DRAV_E_MOVE_RENAME);
        EXPECT_FALSE(Exists(moved));
        EXPECT_TRUE(Exists(old + "/a.txt")) << "the old directory stays";
    }
    {
        SCOPED_TRACE("modes 1 and 2 apart; a failed 2 keeps the staged copy, mode 3 drops it");
        ASSERT_EQ(DRAVShareMove(old.c_str(), moved.c_str(), DRAV_SHARE_MOVE_TO_TMP, nullptr), 0);
        EXPECT_TRUE(Exists("/volume2/@tmp/photo/sub/b.bin"));
        EXPECT_TRUE(Exists(old + "/a.txt"));
        // A file in the way of the rename: the cleaning leaves what is no directory.
        WriteFile(moved, "blocker");
        testsupport::LogCapture log;
        EXPECT_EQ(DRAVShareMove(old.c_str(), moved.c_str(), DRAV_SHARE_MOVE_FROM_TMP, nullptr), -1);
        EXPECT_EQ(QLIBCErrGet(), DRAV_E_MOVE_RENAME);
        EXPECT_TRUE(Exists("/volume2/@tmp/photo/sub/b.bin")) << "the staged copy is kept";
        EXPECT_TRUE(log.Has(".*The staged copy stays at /volume2/@tmp/photo"));
        EXPECT_EQ(DRAVShareMove(old.c_str(), moved.c_str(), DRAV_SHARE_MOVE_ALL, nullptr), -1);
        EXPECT_FALSE(Exists("/volume2/@tmp/photo")) << "mode 3 removes its staged copy";
        WriteFile("/volume2/@tmp/other/keep", "not ours");
        EXPECT_TRUE(Exists(old + "/sub/b.bin")) << "the old directory is whole";
        (void)unlink(moved.c_str());
    }
    {
        SCOPED_TRACE("mode 4: the staged copy alone goes");
        ASSERT_EQ(DRAVShareMove(old.c_str(), moved.c_str(), DRAV_SHARE_MOVE_TO_TMP, nullptr), 0);
        EXPECT_EQ(DRAVShareMove(nullptr, moved.c_str(), DRAV_SHARE_MOVE_CLEAN, nullptr), 0);
        EXPECT_FALSE(Exists("/volume2/@tmp/photo"));
        EXPECT_TRUE(Exists("/volume2/@tmp/other/keep"));
        EXPECT_TRUE(Exists(old + "/a.txt"));
    }
    {
        SCOPED_TRACE("mode 8: copied straight, the old directory parked and removed");
        std::filesystem::remove_all(old);
        PlantShare(old);
        const Tree before = RelativeTree(old);
        WriteFile("/volume1/@tmp/unrelated", "stays");
        ASSERT_EQ(DRAVShareMove(old.c_str(), moved.c_str(), DRAV_SHARE_MOVE_DIRECT, nullptr), 0);
        ExpectArrived(before, moved, before.at(".").mode);
        EXPECT_FALSE(Exists(old));
        EXPECT_EQ(ListTree("/volume1/@tmp"), (std::vector<std::string>{"unrelated"}));
        std::filesystem::remove_all(moved);
    }
    {
        SCOPED_TRACE("mode 8 whose source cannot be parked still succeeds; the old stays");
        PlantShare(old);
        std::filesystem::remove_all("/volume1/@tmp");
        WriteFile("/volume1/@tmp", "a file in the way");
        EXPECT_EQ(DRAVShareMove(old.c_str(), moved.c_str(), DRAV_SHARE_MOVE_DIRECT, nullptr), 0);
        EXPECT_TRUE(Exists(moved + "/sub/b.bin"));
        EXPECT_TRUE(Exists(old + "/sub/b.bin"));
        (void)unlink("/volume1/@tmp");
        std::filesystem::remove_all(moved);
    }
    for (int mode : {0, 5, 6, 7, 9, -1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVShareMove(old.c_str(), moved.c_str(), mode, nullptr), -1);
        EXPECT_EQ(QLIBCErrGet(), 0) << "nothing recorded";
    }
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVShareMove(nullptr, moved.c_str(), DRAV_SHARE_MOVE_ALL, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(DRAVShareMove("/tmp/photo", moved.c_str(), DRAV_SHARE_MOVE_DIRECT, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

TEST_F(Relocation, TheDatabaseDirectoryKeepsMode0700) {
    const std::string old = "/volume1/@database/mysql", moved = "/volume2/@database/mysql";
    WriteFile(old + "/ibdata", "rows", 0660);
    ASSERT_EQ(chmod(old.c_str(), 0700), 0);
    ASSERT_EQ(DRAVShareMove(old.c_str(), moved.c_str(), DRAV_SHARE_MOVE_ALL, nullptr), 0);
    EXPECT_EQ(ModeOf("/volume2/@database"), 0700u) << "made for the move";
    EXPECT_EQ(ModeOf(moved), 0700u);
    EXPECT_EQ(ReadFile(moved + "/ibdata"), "rows");
    EXPECT_FALSE(Exists(old));
    EXPECT_EQ(AclCopies(old, moved), 0) << "its own ACL";
}

TEST_F(Relocation, ParkingInTmpTwiceWithinOneSecond) {
    WriteFile("/.machine-fixture/now", "1700000000\n");
    WriteFile("/volume1/dup/first", "1");
    char buf[4096] = "";
    ASSERT_EQ(DRAVShareMove2Tmp("/volume1/dup", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/volume1/@tmp/dup.1700000000");
    EXPECT_EQ(ReadFile("/volume1/@tmp/dup.1700000000/first"), "1");
    EXPECT_EQ(ModeOf("/volume1/@tmp"), 0777u);
    WriteFile("/volume1/dup/second", "2");
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVShareMove2Tmp("/volume1/dup", buf, sizeof(buf)), -1);
    EXPECT_EQ(QLIBCErrGet(), DRAV_E_MOVE_RENAME) << "the same target name";
    EXPECT_EQ(ReadFile("/volume1/dup/second"), "2");
    char small[12] = "";
    ASSERT_EQ(DRAVShareMove2Tmp("/volume1/dup", small, sizeof(small)), -1);
    WriteFile("/.machine-fixture/now", "1700000001\n");
    ASSERT_EQ(DRAVShareMove2Tmp("/volume1/dup", small, sizeof(small)), 0);
    EXPECT_STREQ(small, "/volume1/@t") << "cut to the buffer";
    EXPECT_EQ(DRAVShareMove2Tmp("/tmp/dup", buf, sizeof(buf)), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x9A00);
    EXPECT_EQ(DRAVShareMove2Tmp(nullptr, buf, sizeof(buf)), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

TEST_F(Relocation, RemovalOnlyBelowAVolumeRoot) {
    struct Row {
        const char *path;
        int type;
        const char *planted;  // what must survive (or go, with removed)
        bool removed;
    };
    MakeDirs("/volume2/elsewhere/x");
    ASSERT_EQ(symlink("/volume2/elsewhere", "/volume1/link"), 0);
    const Row rows[] = {
        {"/volume1/../usr", 0, "/usr", false},
        {"/volume1", 0, "/volume1/x/f", false},
        {"/volumes/x", 0, "/volumes/x/f", false},
        {"/volume1//x", 0, "/volume1/x/f", false},
        {"/volume1/./x", 0, "/volume1/x/f", false},
        {"/volume1/x/", 0, "/volume1/x/f", false},
        {"/volume1/link/x", 0, "/volume2/elsewhere/x", false},
        {"/tmp/x", 0, "/tmp/x/f", false},
        {"/volume1/x", 1, "/volume1/x/f", false},
        {"/volume1/missing", 0, "/volume1/x/f", false},
        {"/volume1/x", 0, "/volume1/x", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.path) + " type " + std::to_string(row.type));
        for (const char *f : {"/volume1/x/f", "/volumes/x/f", "/tmp/x/f"}) WriteFile(f, "kept");
        EXPECT_EQ(SHAREIRemoveDir(row.path, row.type), 1);
        EXPECT_EQ(Exists(row.planted), !row.removed);
    }
    MakeDirs("/volume1/x/@eaDir");
    WriteFile("/volume1/@eaDir/x@DravEAStream", "side");
    EXPECT_EQ(SHAREIRemoveDir("/volume1/x", 0), 1);
    EXPECT_FALSE(Exists("/volume1/@eaDir/x@DravEAStream")) << "its side files go along";
    testsupport::LogCapture log;
    EXPECT_EQ(SHAREIRemoveDir(nullptr, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(SHAREIRemoveDir("/volume1/x", -1), -1);
    EXPECT_TRUE(log.Has(".*:[0-9]+ Bad arguments; type = \\[-1\\], szPath = \\[/volume1/x\\]\n?"));
}

TEST_F(Relocation, DestinationFolders) {
    WriteFile("/volume1/dest/old", "x");
    EXPECT_EQ(DRAVShareSetDestFolder("/volume1/dest", 1, 0755), 0);
    EXPECT_TRUE(Exists("/volume1/dest/old")) << "kept";
    EXPECT_EQ(DRAVShareSetDestFolder("/volume1/dest", 0, 0750), 0);
    EXPECT_EQ(ListTree("/volume1/dest"), std::vector<std::string>{}) << "made anew";
    EXPECT_EQ(ModeOf("/volume1/dest"), 0750u);
    EXPECT_EQ(DRAVShareSetDestFolder("", 0, 0750), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(DRAVShareSetDestFolder("/volume1/no/such", 1, 0750), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x3C00);
}

// A caller's wrong path never removes or makes a system directory: only a
// folder below a volume root is made anew.
TEST_F(Relocation, DestinationFoldersBelowNoVolumeAreRefused) {
    MakeDirs("/outside");
    for (const char *path : {"/etc/x", "/outside/dest", "/volume1", "/volumes/dest",
                             "/volume1/../etc/x", "/volume1/./dest", "/volume1//dest"}) {
        SCOPED_TRACE(path);
        for (const char *kept :
             {"/etc/x/kept", "/outside/dest/kept", "/volume1/dest/kept", "/volumes/dest/kept"})
            WriteFile(kept, "kept");
        const Tree before = testsupport::SnapshotTree({"/etc/x", "/outside", "/volume1"});
        testsupport::LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVShareSetDestFolder(path, 0, 0700), -1);
        EXPECT_EQ(QLIBCErrGet(), DRAV_E_SHARE_PATH);
        EXPECT_TRUE(log.Has(".*:[0-9]+ The path \\[.*\\] lies below no volume: refused"));
        EXPECT_EQ(testsupport::TreeDiff(
                      before, testsupport::SnapshotTree({"/etc/x", "/outside", "/volume1"})),
                  "");
        EXPECT_TRUE(Exists("/volumes/dest/kept"));
    }
}

// Targets reached through a symbolic link are refused, whether the link is in
// the middle, at the end or in the place of a staging directory: nothing is
// copied, moved or made where it leads, the link stays and so does the source.
TEST_F(Relocation, TargetsThroughALinkAreRefused) {
    MountTmpfsAt("/volumeUSB1/usbshare1");
    const std::string usb = "/volumeUSB1/usbshare1";
    const std::string src = "/volume1/photo";
    char parked[4096] = "";
    struct Row {
        const char *what;
        std::string target, link;  // the link planted and where it leads
        std::function<int()> call;
        int code = DRAV_E_SHARE_PATH;
    } rows[] = {
        {.what = "mode 3 through a link in the middle",
         .target = "/volume2/inside",
         .link = "/volume2/lnk",
         .call = [&] { return DRAVShareMove(src.c_str(), "/volume2/lnk/photo", 3, nullptr); }},
        {.what = "mode 3 onto a link",
         .target = "/volume2/inside",
         .link = "/volume2/photo",
         .call = [&] { return DRAVShareMove(src.c_str(), "/volume2/photo", 3, nullptr); }},
        {.what = "mode 8 through a link",
         .target = "/volume2/inside",
         .link = "/volume2/lnk",
         .call = [&] { return DRAVShareMove(src.c_str(), "/volume2/lnk/photo", 8, nullptr); }},
        {.what = "a database directory whose parent is a link",
         .target = "/volume2/inside",
         .link = "/volume2/@database",
         .call =
             [&] { return DRAVShareMove(src.c_str(), "/volume2/@database/mysql", 3, nullptr); }},
        {.what = "mode 1 with the staging directory a link",
         .target = "/volume2/inside",
         .link = "/volume2/@tmp",
         .call = [&] { return DRAVShareMove(src.c_str(), "/volume2/photo", 1, nullptr); },
         .code = 0x3C00},
        {.what = "a destination folder below a link",
         .target = "/volume1/inside",
         .link = "/volume1/lnk",
         .call = [] { return DRAVShareSetDestFolder("/volume1/lnk/dest", 1, 0755); }},
        {.what = "a destination folder that is a link",
         .target = "/volume1/inside",
         .link = "/volume1/lnk",
         .call = [] { return DRAVShareSetDestFolder("/volume1/lnk", 1, 0755); }},
        {.what = "parking with the staging directory a link",
         .target = "/volume1/inside",
         .link = "/volume1/@tmp",
         .call = [&] { return DRAVShareMove2Tmp(src.c_str(), parked, sizeof(parked)); }},
        {.what = "an external destination that is a link",
         .target = usb + "/inside",
         .link = usb + "/@download",
         .call =
             [&] {
                 return DRAVCopyDirToExternal(src.c_str(), (usb + "/@download").c_str(), 1,
                                              nullptr);
             }},
        {.what = "an external staging directory that is a link",
         .target = usb + "/inside",
         .link = usb + "/@tmp",
         .call =
             [&] {
                 return DRAVCopyDirToExternal(src.c_str(), (usb + "/@download").c_str(), 1,
                                              nullptr);
             },
         .code = 0x3C00},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.what);
        for (const char *vol : {"/volume1", "/volume2", "/volumeUSB1/usbshare1"})
            for (const auto &e : std::filesystem::directory_iterator(vol))
                if (e.path().filename() != "lost+found") std::filesystem::remove_all(e.path());
        WriteFile(src + "/a.txt", "data");
        WriteFile(row.target + "/kept", "kept");
        ASSERT_EQ(chmod(row.target.c_str(), 0750), 0);
        testsupport::PlantLink(row.target, row.link);
        testsupport::LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(row.call(), -1);
        EXPECT_EQ(QLIBCErrGet(), row.code);
        EXPECT_TRUE(
            log.Has(".*:[0-9]+ The path \\[.*\\] passes through a link or a dot part: "
                    "refused"));
        EXPECT_EQ(ModeOf(row.target), 0750u);
        EXPECT_EQ(ListTree(row.target), std::vector<std::string>{"kept"});
        EXPECT_EQ(testsupport::LinkOf(row.link), row.target);
        EXPECT_EQ(ReadFile(src + "/a.txt"), "data");
    }
}

// The source of a move is entered like its target: a source that is a link,
// or lies below one, is refused before anything is copied, so that the files
// where it leads (a 0600 file among them) never reach the new place.
TEST_F(Relocation, SourcesThroughALinkAreRefused) {
    MountTmpfsAt("/volumeUSB1/usbshare1");
    constexpr const char *kLed = "/srv/outside";
    struct Row {
        const char *what;
        std::string link, src;  // the link planted (to kLed) and the source given
        std::function<int(const char *)> call;
        std::vector<std::string> untouched;  // nothing may appear there
    } rows[] = {
        {.what = "mode 3 from a link",
         .link = "/volume1/photo",
         .src = "/volume1/photo",
         .call = [](const char *src) { return DRAVShareMove(src, "/volume2/photo", 3, nullptr); },
         .untouched = {"/volume2/photo", "/volume2/@tmp/photo"}},
        {.what = "mode 3 from below a link",
         .link = "/volume1/lnk",
         .src = "/volume1/lnk/photo",
         .call = [](const char *src) { return DRAVShareMove(src, "/volume2/photo", 3, nullptr); },
         .untouched = {"/volume2/photo", "/volume2/@tmp/photo"}},
        {.what = "mode 1 from a link",
         .link = "/volume1/photo",
         .src = "/volume1/photo",
         .call = [](const char *src) { return DRAVShareMove(src, "/volume2/photo", 1, nullptr); },
         .untouched = {"/volume2/@tmp/photo"}},
        {.what = "mode 8 from a link",
         .link = "/volume1/photo",
         .src = "/volume1/photo",
         .call = [](const char *src) { return DRAVShareMove(src, "/volume2/photo", 8, nullptr); },
         .untouched = {"/volume2/photo", "/volume1/@tmp"}},
        {.what = "an external copy from below a link",
         .link = "/volume1/lnk",
         .src = "/volume1/lnk/photo",
         .call =
             [](const char *src) {
                 return DRAVCopyDirToExternal(src, "/volumeUSB1/usbshare1/photo", 0, nullptr);
             },
         .untouched = {"/volumeUSB1/usbshare1/photo", "/volumeUSB1/usbshare1/@tmp/photo"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(kLed);
        WriteFile(std::string(kLed) + "/secret", "only root reads this", 0600);
        WriteFile(std::string(kLed) + "/photo/secret", "only root reads this", 0600);
        const Tree led = RelativeTree(kLed);
        testsupport::PlantLink(kLed, row.link);
        testsupport::LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(row.call(row.src.c_str()), -1);
        EXPECT_EQ(QLIBCErrGet(), DRAV_E_SHARE_PATH);
        EXPECT_TRUE(
            log.Has(".*:[0-9]+ The path \\[.*\\] passes through a link or a dot part: "
                    "refused"));
        for (const std::string &at : row.untouched) EXPECT_FALSE(Exists(at)) << at;
        EXPECT_EQ(testsupport::TreeDiff(led, RelativeTree(kLed)), "");
        EXPECT_EQ(testsupport::LinkOf(row.link), kLed);
        ASSERT_EQ(unlink(row.link.c_str()), 0);
    }
}

// Removals and creations below a checked path go through the descriptors of
// the check's walk: a second process exchanges a directory on the path with
// a link to a directory outside the volumes while the call runs, round after
// round. Whether a call works or is refused, nothing outside is ever removed,
// made or given another mode, and nothing of it is copied in.
struct SwappedRow {
    const char *what;
    const char *area;                                  // exchanged with "swap" beside it
    std::function<void(const std::string &)> prepare;  // the area a directory, made empty
    std::function<int()> call;
    std::function<void(int, const std::string &)> check;  // result and area
};

// A share small enough for many rounds: one file with its attribute stream,
// so that the copy makes side-file folders too.
void PlantSmallShare(const std::string &top) {
    std::filesystem::remove_all(top);
    WriteFile(top + "/a.txt", "alpha");
    WriteFile(top + "/@eaDir/a.txt@DravEAStream", testsupport::Golden("one_attribute.hex"));
}

void PrintTo(const SwappedRow &row, std::ostream *os) {
    *os << row.what;
}

class SwappedLink : public Relocation, public ::testing::WithParamInterface<SwappedRow> {};

TEST_P(SwappedLink, NothingOutsideTheVolumesIsRemovedMadeOrChanged) {
    const SwappedRow &row = GetParam();
    const std::string area = row.area;
    if (area.starts_with("/volumeUSB1/")) MountTmpfsAt("/volumeUSB1/usbshare1");
    const std::string swap = area.substr(0, area.rfind('/')) + "/swap";
    constexpr const char *kLed = "/srv/outside";
    // Entries of the names the calls work on, as a victim's directory holds them.
    for (const char *name : {"dest", "@svc", "photo"}) {
        WriteFile(std::string(kLed) + "/" + name + "/kept", "kept", 0600);
        ASSERT_EQ(chmod((std::string(kLed) + "/" + name).c_str(), 0750), 0);
    }
    const Tree led = RelativeTree(kLed);
    int done = 0;
    const int rounds = testsupport::RunSwapRace({
        .dir = area,
        .link = swap,
        .prepare =
            [&] {
                std::filesystem::remove_all(area);
                MakeDirs(area);
                testsupport::PlantLink(kLed, swap);
                row.prepare(area);
            },
        .work = row.call,
        .check =
            [&](int result) {
                EXPECT_EQ(testsupport::TreeDiff(led, RelativeTree(kLed)), "");
                EXPECT_EQ(testsupport::LinkOf(swap), kLed);
                EXPECT_TRUE(result == 0 || result == -1) << result;
                done += result == 0;
                row.check(result, area);
            },
    });
    RecordProperty("rounds", rounds);
    RecordProperty("done", done);
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, SwappedLink,
    ::testing::Values(
        SwappedRow{.what = "a destination folder made anew",
                   .area = "/volume1/area",
                   .prepare = [](const std::string &area) { WriteFile(area + "/dest/old", "x"); },
                   .call = [] { return DRAVShareSetDestFolder("/volume1/area/dest", 0, 0750); },
                   .check =
                       [](int result, const std::string &area) {
                           if (result != 0) return;
                           EXPECT_EQ(ListTree(area + "/dest"), std::vector<std::string>{});
                           EXPECT_EQ(ModeOf(area + "/dest"), 0750u);
                       }},
        SwappedRow{.what = "an external destination cleared for the moved directory",
                   .area = "/volumeUSB1/usbshare1/area",
                   .prepare =
                       [](const std::string &area) {
                           WriteFile("/volume1/@svc/job/part", "data");
                           WriteFile(area + "/@svc/previous", "cleared");
                       },
                   .call =
                       [] {
                           return DRAVCopyDirToExternal(
                               "/volume1/@svc", "/volumeUSB1/usbshare1/area/@svc", 1, nullptr);
                       },
                   .check =
                       [](int result, const std::string &area) {
                           if (result != 0) return;
                           EXPECT_EQ(Listed(area + "/@svc"),
                                     (std::vector<std::string>{"job", "job/part"}));
                       }},
        SwappedRow{.what = "mode 3 clearing its destination",
                   .area = "/volume1/area",
                   .prepare =
                       [](const std::string &area) {
                           PlantSmallShare("/volume2/photo");
                           WriteFile(area + "/photo/stale", "cleared");
                       },
                   .call =
                       [] {
                           return DRAVShareMove("/volume2/photo", "/volume1/area/photo",
                                                DRAV_SHARE_MOVE_ALL, nullptr);
                       },
                   .check =
                       [](int result, const std::string &area) {
                           if (result != 0) return;
                           EXPECT_EQ(ReadFile(area + "/photo/a.txt"), "alpha");
                           EXPECT_FALSE(Exists(area + "/photo/stale"));
                       }},
        SwappedRow{.what = "mode 8 making its destination and its side-file folders",
                   .area = "/volume1/area",
                   .prepare =
                       [](const std::string &) {
                           std::filesystem::remove_all("/volume2/@tmp");
                           PlantSmallShare("/volume2/photo");
                       },
                   .call =
                       [] {
                           return DRAVShareMove("/volume2/photo", "/volume1/area/photo",
                                                DRAV_SHARE_MOVE_DIRECT, nullptr);
                       },
                   .check =
                       [](int result, const std::string &area) {
                           if (result != 0) return;
                           EXPECT_EQ(ReadFile(area + "/photo/a.txt"), "alpha");
                       }},
        SwappedRow{
            .what = "mode 3 from a source below the link",
            .area = "/volume1/area",
            .prepare =
                [](const std::string &area) {
                    std::filesystem::remove_all("/volume2/photo");
                    std::filesystem::remove_all("/volume2/@tmp");
                    PlantSmallShare(area + "/photo");
                },
            .call =
                [] {
                    return DRAVShareMove("/volume1/area/photo", "/volume2/photo",
                                         DRAV_SHARE_MOVE_ALL, nullptr);
                },
            .check =
                [](int result, const std::string &) {
                    for (const char *at : {"/volume2/photo/kept", "/volume2/@tmp/photo/kept"})
                        EXPECT_FALSE(Exists(at)) << "copied from outside: " << at;
                    if (result != 0) return;
                    EXPECT_EQ(ReadFile("/volume2/photo/a.txt"), "alpha");
                }}),
    [](const ::testing::TestParamInfo<SwappedRow> &info) {
        std::string name;
        for (const char *c = info.param.what; *c != '\0'; ++c)
            if (isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

TEST_F(Relocation, ADirectoryMovesOntoAnExternalVolume) {
    MountTmpfsAt("/volumeUSB1/usbshare1");
    const std::string src = "/volume1/@download", dst = "/volumeUSB1/usbshare1/@download";
    WriteFile(src + "/job/part1", "data", 0600);
    WriteFile("/volumeUSB1/usbshare1/@tmp/@download/leftover", "from a killed run");
    WriteFile("/volumeUSB1/usbshare1/@tmp/share-move/keep", "staged by a share move");
    WriteFile(dst + "/previous", "cleared");
    ASSERT_EQ(DRAVCopyDirToExternal(src.c_str(), dst.c_str(), 1, nullptr), 0);
    EXPECT_EQ(Listed(dst), (std::vector<std::string>{"job", "job/part1"}));
    EXPECT_EQ(ModeOf(dst), 0777u);
    EXPECT_EQ(Listed("/volumeUSB1/usbshare1/@tmp"),
              (std::vector<std::string>{"share-move", "share-move/keep"}))
        << "only the staged copy of its own name was cleared";
    EXPECT_TRUE(Exists(src + "/job/part1")) << "kept";
    ASSERT_EQ(DRAVCopyDirToExternal(src.c_str(), dst.c_str(), 0, nullptr), 0);
    EXPECT_FALSE(Exists(src));
    EXPECT_EQ(ReadFile(dst + "/job/part1"), "data");

    testsupport::LogCapture log;
    EXPECT_EQ(DRAVCopyDirToExternal("", dst.c_str(), 0, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    log.ExpectHasAll({".*:[0-9]+ Parameters error\\.",
                      ".*:[0-9]+ Failed to Copy share's data to @tmp: oldpath =  , newpath = "
                      "/volumeUSB1/usbshare1/@download, errno=0xD00\n?"});
    EXPECT_EQ(DRAVCopyDirToExternal("/volume1/none", dst.c_str(), 0, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x3B00);
    EXPECT_EQ(ReadFile(dst + "/job/part1"), "data") << "a failed copy changes nothing there";
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare1/@tmp/@download"));

    // On models with USB volumes a share's volume is its first two components.
    testsupport::Appliance().Defaults({{"support_usb_volume", "yes"}});
    WriteFile("/volumeUSB1/usbshare1/@tmp/share/f", "staged");
    EXPECT_EQ(DRAVShareMove(nullptr, "/volumeUSB1/usbshare1/share", DRAV_SHARE_MOVE_CLEAN, nullptr),
              0);
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare1/@tmp/share"));
    EXPECT_EQ(DRAVShareMove(nullptr, "/volumeUSB1/share", DRAV_SHARE_MOVE_CLEAN, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00) << "too few components";
}

TEST_F(Relocation, AShareMoveKilledAtAnyMomentLeavesTheTreeWhole) {
    testsupport::KillMoveAtRandom("/volume1/tree", "/volume2/tree", "/volume2/@tmp/unrelated", [] {
        return DRAVShareMove("/volume1/tree", "/volume2/tree", DRAV_SHARE_MOVE_ALL, nullptr);
    });
}

TEST_F(Relocation, AMoveToAnExternalVolumeKilledAtAnyMomentLeavesTheTreeWhole) {
    MountTmpfsAt("/volumeUSB1/usbshare1");
    testsupport::KillMoveAtRandom(
        "/volume1/@svc", "/volumeUSB1/usbshare1/@svc", "/volumeUSB1/usbshare1/@tmp/unrelated", [] {
            return DRAVCopyDirToExternal("/volume1/@svc", "/volumeUSB1/usbshare1/@svc", 0, nullptr);
        });
}

// Every operation that writes side files below a share, run while a second
// process plants a link to a root file again and again at each stream file
// the call writes and exchanges each directory it writes into with a link to
// a directory outside the volumes: whether a call works or fails, nothing
// outside is created, truncated, rewritten, given another mode, owner, time
// or attribute, or removed; no path given to the ACL tool leads outside, and
// no call hangs (each runs in a child that an alarm ends). The rows of the
// attribute, ACL, time and pipe calls run the second process as nobody, as a
// share user would, in share folders every account may write, and plant in
// turn a link, a named pipe and a hard link of a root file of the volume at
// each name the call touches.

constexpr const char *kOutside = "/srv/outside";
constexpr const char *kSecret = "/srv/outside/secret";
constexpr const char *kOutDir = "/srv/outside/dir";

// A root file of each volume, which only a hard link can reach from a share.
constexpr const char *kHeld[] = {"/volume1/@root/secret", "/volume2/@root/secret"};
constexpr const char *kHeldBytes = "root's own";
constexpr const char *kAclLed = "/tmp/acl-led";  // where each path given to the ACL tool led
constexpr uid_t kNobody = 65534;

// What a victim's directory holds under the names the calls work on.
void LayOutside() {
    std::filesystem::remove_all(kOutside);
    WriteFile(kSecret, "root::0:0:root:/root:/bin/sh\n", 0600);
    for (const char *name :
         {"a.txt@DravEAStream", "a.txt@DravResource", "b.txt@DravEAStream", "sub@DravEAStream",
          "sub/.cover", "a.txt/DRAV:Resource", "._a.txt", "@eaDir/a.txt@DravEAStream",
          "@eaDir/a.txt@DravResource", "@eaDir/a.txt/DRAV:Resource", "@eaDir/sub/.cover",
          "a.txt.rsrc", "rsrc", "sub/a.txt", "sub/@eaDir/a.txt@DravEAStream"})
        WriteFile(std::string(kOutDir) + "/" + name, "kept", 0640);
    ASSERT_EQ(chmod(kOutDir, 0750), 0);
    for (const char *held : kHeld) {
        WriteFile(held, kHeldBytes, 0600);
        ASSERT_EQ(chmod(std::filesystem::path(held).parent_path().c_str(), 0700), 0);
    }
}

// A share folder with a file and a directory, their streams and forms.
void LayShare(const std::string &top) {
    std::filesystem::remove_all(top);
    WriteFile(top + "/a.txt", "alpha");
    MakeDirs(top + "/sub");
    WriteFile(top + "/@eaDir/a.txt@DravEAStream", testsupport::Golden("one_attribute.hex"));
    WriteFile(top + "/@eaDir/a.txt@DravResource", testsupport::Golden("two_entry_resource.hex"));
    WriteFile(top + "/@eaDir/sub@DravEAStream", testsupport::Golden("one_attribute.hex"));
    WriteFile(top + "/@eaDir/sub/.cover", "cover");
}

// The attributes of every entry outside (links not followed), ACLs among them.
std::map<std::string, std::string> AttrsOutside() {
    std::map<std::string, std::string> out;
    std::vector<std::string> paths{kOutside};
    for (const auto &e : std::filesystem::recursive_directory_iterator(kOutside))
        paths.push_back(e.path());
    for (const std::string &path : paths) {
        char names[4096], value[4096];
        const ssize_t n = llistxattr(path.c_str(), names, sizeof(names));
        std::string &all = out[path];
        for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
            const ssize_t v = lgetxattr(path.c_str(), names + at, value, sizeof(value));
            all += std::string(names + at) + "=" + std::string(value, v < 0 ? 0 : v) + ";";
        }
    }
    return out;
}

// Share folders (and a share) that every account may write, as a share user
// finds them: the folders made, and given mode 0777.
void OpenToAll(std::initializer_list<const char *> dirs) {
    for (const char *dir : dirs) {
        MakeDirs(dir);
        ASSERT_EQ(chmod(dir, 0777), 0) << dir;
    }
}

// A folder "w" of a share "s" on the volume with a file, a directory and
// their side files, all of it open to every account.
void LayWork(const std::string &volume) {
    LayShare(volume + "/s/w");
    for (const std::string &dir : {volume + "/s", volume + "/s/w", volume + "/s/w/sub",
                                   volume + "/s/w/@eaDir", volume + "/s/w/@eaDir/sub"})
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0) << dir;
}

// What a side-file open handed back, as a row's result: 0 a regular file of
// one link (written one byte, so that a write through it would show), -1 none,
// -9 anything else (a pipe, a hard link). No link at all is the second
// process's unlink of the name after the open.
int WriteOpened(int raw) {
    qlibc::Fd fd(raw);
    if (!fd.Ok()) return -1;
    struct stat st;
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) return -9;
    if ((fcntl(fd.Get(), F_GETFL) & O_ACCMODE) != O_RDONLY && pwrite(fd.Get(), "x", 1, 0) != 1)
        return -9;
    return 0;
}

struct RaceRow {
    const char *what;
    std::function<void()> prepare;
    std::function<int()> call;
    std::vector<std::string> plants = {};  // a link to the secret planted here again and again
    std::vector<std::string> swaps = {};   // exchanged with a link to the outside directory
    int rounds = 40;
    bool external = false;  // a tmpfs at "/volumeUSB1/usbshare1"
    int lowest = -1;        // the lowest failure result of the call
    // Planted in turn, again and again: a link to the secret, a named pipe,
    // a hard link of the root file of the name's volume.
    std::vector<std::string> traps = {};
    bool asNobody = false;  // the second process runs as nobody
};

void PrintTo(const RaceRow &row, std::ostream *os) {
    *os << row.what;
}

// Owners and modification times of what lies outside (reads change the
// access times, which say nothing of a write).
testsupport::Stamps OwnersAndMtimes() {
    testsupport::Stamps stamps = testsupport::RelativeStamps(kOutside);
    for (auto &[path, stamp] : stamps) stamp.atimeNs = 0;
    return stamps;
}

std::string SwapOf(const std::string &dir) {
    return dir + ".swap";
}

// The attacker: each pass plants every link anew and makes one exchange of
// each directory, until it is killed. It works only where a share user could,
// in the real directories of the volumes: each parent is entered without
// following a link (one swapped in leads it nowhere). Ready after its first
// pass, so that even a short call meets it.
int Attack(const RaceRow &row, testsupport::ChildSteps &steps) {
    // Nobody's, but for the hard links, which this host's protected_hardlinks
    // keeps an account from making (an appliance may not set it): root's
    // user id stays saved for those.
    if (row.asNobody && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                         setresuid(kNobody, kNobody, 0) != 0))
        return 2;
    for (unsigned pass = 0;; ++pass) {
        const bool first = pass == 0;
        qlibc::dirs::Place place;
        for (const std::string &at : row.traps) {
            if (!qlibc::dirs::OpenParent(at, &place)) continue;
            (void)unlinkat(place.dir.Get(), place.name.c_str(), 0);
            if (pass % 3 == 0) {
                (void)symlinkat(kSecret, place.dir.Get(), place.name.c_str());
            } else if (pass % 3 == 1) {
                (void)mkfifoat(place.dir.Get(), place.name.c_str(), 0666);
            } else {
                const char *held = kHeld[at.starts_with("/volume2/") ? 1 : 0];
                if (row.asNobody) (void)seteuid(0);
                (void)linkat(AT_FDCWD, held, place.dir.Get(), place.name.c_str(), 0);
                if (row.asNobody) (void)seteuid(kNobody);
            }
        }
        for (const std::string &at : row.plants) {
            if (!qlibc::dirs::OpenParent(at, &place)) continue;
            (void)unlinkat(place.dir.Get(), place.name.c_str(), 0);
            (void)symlinkat(kSecret, place.dir.Get(), place.name.c_str());
        }
        for (const std::string &at : row.swaps) {
            if (!qlibc::dirs::OpenParent(at, &place)) continue;
            const std::string swap = place.name + ".swap";
            (void)symlinkat(kOutDir, place.dir.Get(), swap.c_str());
            (void)renameat2(place.dir.Get(), place.name.c_str(), place.dir.Get(), swap.c_str(),
                            RENAME_EXCHANGE);
        }
        if (first) steps.Ready();
    }
}

// Every exchanged directory back at its name, the swap links gone.
void Restore(const RaceRow &row) {
    for (const std::string &dir : row.swaps) {
        struct stat st;
        if (lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            (void)renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, SwapOf(dir).c_str(), RENAME_EXCHANGE);
        (void)unlink(SwapOf(dir).c_str());
    }
}

class EALinkRace : public testsupport::TwoVolumes, public ::testing::WithParamInterface<RaceRow> {};

TEST_P(EALinkRace, NothingOutsideTheVolumesIsWritten) {
    const RaceRow &row = GetParam();
    if (row.external) MountTmpfsAt("/volumeUSB1/usbshare1");
    LayOutside();
    const testsupport::Stamps stamps = OwnersAndMtimes();
    const testsupport::Tree led = testsupport::RelativeTree(kOutside);
    const std::map<std::string, std::string> attrs = AttrsOutside();
    testsupport::Appliance().StandIn(
        "/usr/drav/bin/dravacltool",
        // A descriptor's own entry is where its file is; a path is followed to its end.
        std::string("for a in \"$@\"; do case \"$a\" in /proc/self/fd/*) readlink \"$a\";; "
                    "/*) readlink -f \"$a\";; esac; done >> ") +
            kAclLed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int round = 0;
    for (; round < row.rounds && std::chrono::steady_clock::now() < end; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        row.prepare();
        (void)unlink(kAclLed);
        int status;
        {
            testsupport::RunningChild attacker(
                [&row](testsupport::ChildSteps &steps) { return Attack(row, steps); });
            ASSERT_TRUE(attacker.Ready());
            status = testsupport::InChild([&row] {
                alarm(30);  // only a hang ever meets it
                const int result = row.call();
                return result <= 0 && result > -100 ? -result : 100;
            });
            attacker.Kill();
        }
        Restore(row);
        EXPECT_TRUE(status >= 0 && status <= -row.lowest)
            << "the call's result -" << status << " (" << 128 + SIGALRM << ": it hung)";
        EXPECT_EQ(testsupport::StampsDiff(stamps, OwnersAndMtimes()), "");
        EXPECT_EQ(testsupport::TreeDiff(led, testsupport::RelativeTree(kOutside)), "");
        EXPECT_EQ(AttrsOutside(), attrs);
        for (const char *held : kHeld) EXPECT_EQ(ReadFile(held), kHeldBytes) << held;
        for (const std::string &path : testsupport::ReadLines(kAclLed))
            EXPECT_TRUE(path.starts_with("/volume")) << "the ACL tool was led to " << path;
        if (HasFailure()) break;
    }
    RecordProperty("rounds", round);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, EALinkRace,
    ::testing::Values(
        RaceRow{.what = "share move, direct",
                .prepare =
                    [] {
                        std::filesystem::remove_all("/volume1/area");
                        std::filesystem::remove_all("/volume2/@tmp");
                        MakeDirs("/volume1/area");
                        LayShare("/volume2/photo");
                    },
                .call =
                    [] {
                        return DRAVShareMove("/volume2/photo", "/volume1/area/photo",
                                             DRAV_SHARE_MOVE_DIRECT, nullptr);
                    },
                .plants = {"/volume1/area/photo/@eaDir/a.txt@DravEAStream",
                           "/volume1/area/photo/@eaDir/a.txt@DravResource",
                           "/volume1/area/photo/@eaDir/sub@DravEAStream"},
                .swaps = {"/volume1/area/photo/@eaDir"},
                .rounds = 30},
        RaceRow{.what = "share move, staged in @tmp",
                .prepare =
                    [] {
                        std::filesystem::remove_all("/volume1/photo");
                        std::filesystem::remove_all("/volume1/@tmp");
                        LayShare("/volume2/photo");
                    },
                .call =
                    [] {
                        return DRAVShareMove("/volume2/photo", "/volume1/photo",
                                             DRAV_SHARE_MOVE_ALL, nullptr);
                    },
                .plants = {"/volume1/@tmp/photo/@eaDir/a.txt@DravEAStream",
                           "/volume1/@tmp/photo/@eaDir/a.txt@DravResource",
                           "/volume1/@tmp/photo/@eaDir/sub@DravEAStream"},
                .swaps = {"/volume1/@tmp/photo/@eaDir"},
                .rounds = 30},
        RaceRow{.what = "copy to an external volume",
                .prepare =
                    [] {
                        std::filesystem::remove_all("/volumeUSB1/usbshare1/@svc");
                        std::filesystem::remove_all("/volumeUSB1/usbshare1/@tmp");
                        LayShare("/volume1/@svc");
                    },
                .call =
                    [] {
                        return DRAVCopyDirToExternal("/volume1/@svc", "/volumeUSB1/usbshare1/@svc",
                                                     1, nullptr);
                    },
                .plants = {"/volumeUSB1/usbshare1/@svc/@eaDir/a.txt@DravEAStream",
                           "/volumeUSB1/usbshare1/@tmp/@svc/@eaDir/a.txt@DravEAStream"},
                .swaps = {"/volumeUSB1/usbshare1/@svc/@eaDir",
                          "/volumeUSB1/usbshare1/@tmp/@svc/@eaDir"},
                .rounds = 30,
                .external = true},
        RaceRow{
            .what = "file copy",
            .prepare =
                [] {
                    LayShare("/volume1/s");
                    std::filesystem::remove_all("/volume2/d");
                    MakeDirs("/volume2/d/@eaDir");
                },
            .call =
                [] { return DRAVCopyFileCopy("/volume1/s/a.txt", "/volume2/d/a.txt", nullptr); },
            .plants = {"/volume2/d/@eaDir/a.txt@DravEAStream",
                       "/volume2/d/@eaDir/a.txt@DravResource"},
            .swaps = {"/volume2/d/@eaDir"}},
        RaceRow{
            .what = "attribute copy with the directory form",
            .prepare =
                [] {
                    LayShare("/volume1/s");
                    std::filesystem::remove_all("/volume2/d");
                    MakeDirs("/volume2/d/sub");
                    MakeDirs("/volume2/d/@eaDir/sub");
                },
            .call =
                [] { return DRAVEACopy("/volume1/s/sub", "/volume2/d/sub", 0, 1, -1, -1, 0, 0); },
            .plants = {"/volume2/d/@eaDir/sub@DravEAStream", "/volume2/d/@eaDir/sub/.cover"},
            .swaps = {"/volume2/d/@eaDir", "/volume2/d/@eaDir/sub"}},
        RaceRow{.what = "stream opened to be created",
                .prepare = [] { LayShare("/volume1/s"); },
                .call =
                    [] {
                        qlibc::Fd fd(DRAVEAOpen(DRAV_EA_PATH_FILE, "/volume1/s/new.txt",
                                                DRAV_EA_STREAM_NAME, O_RDWR | O_CREAT));
                        return fd.Ok() ? 0 : -1;
                    },
                .plants = {"/volume1/s/@eaDir/new.txt@DravEAStream"},
                .swaps = {"/volume1/s/@eaDir", "/volume1/s"}},
        RaceRow{.what = "stream opened to be truncated",
                .prepare = [] { LayShare("/volume1/s"); },
                .call =
                    [] {
                        qlibc::Fd fd(DRAVEAOpen(DRAV_EA_PATH_FILE, "/volume1/s/a.txt",
                                                DRAV_EA_STREAM_NAME, O_RDWR | O_CREAT | O_TRUNC));
                        return fd.Ok() ? 0 : -1;
                    },
                .plants = {"/volume1/s/@eaDir/a.txt@DravEAStream"},
                .swaps = {"/volume1/s/@eaDir", "/volume1/s"}},
        RaceRow{.what = "side files removed",
                .prepare =
                    [] {
                        LayShare("/volume1/s");
                        WriteFile("/volume1/s/@eaDir/a.txt/DRAV:Resource", "old form");
                    },
                .call = [] { return DRAVEARemove("/volume1/s/a.txt", -1, nullptr); },
                .plants = {},
                .swaps = {"/volume1/s/@eaDir", "/volume1/s"}},
        RaceRow{
            .what = "side files renamed",
            .prepare = [] { LayShare("/volume1/s"); },
            .call =
                [] { return DRAVEARename("/volume1/s/a.txt", "/volume1/s/b.txt", -1, nullptr); },
            .plants = {"/volume1/s/@eaDir/b.txt@DravEAStream",
                       "/volume1/s/@eaDir/b.txt@DravResource"},
            .swaps = {"/volume1/s/@eaDir", "/volume1/s"},
            // The sum of its three renames' results.
            .lowest = -3},
        RaceRow{
            .what = "old resource upgraded",
            .prepare =
                [] {
                    LayShare("/volume1/s");
                    ASSERT_EQ(unlink("/volume1/s/@eaDir/a.txt@DravResource"), 0);
                    WriteFile("/volume1/s/@eaDir/a.txt/DRAV:Resource",
                              testsupport::Golden("two_entry_resource.hex"));
                },
            .call = [] { return DRAVEAUpgrade("/volume1/s/a.txt", DRAV_EA_RESOURCE) < 0 ? -1 : 0; },
            .plants = {"/volume1/s/@eaDir/a.txt@DravResource"},
            .swaps = {"/volume1/s/@eaDir", "/volume1/s"},
            .rounds = 400},
        RaceRow{.what = "stream attributes set as native ones",
                .prepare =
                    [] {
                        LayWork("/volume2");
                        std::filesystem::remove_all("/volume1/d");
                        OpenToAll({"/volume1/d", "/volume1/d/w"});
                        WriteFile("/volume1/d/w/a.txt", "");
                        WriteFile("/volume1/d/w/a.txt.rsrc", "");
                    },
                .call =
                    [] {
                        return DRAVEACopy("/volume2/s/w/a.txt", "/volume1/d/w/a.txt", 0, 0, 2, 6, 0,
                                          0);
                    },
                .swaps = {"/volume1/d/w"},
                .traps = {"/volume1/d/w/a.txt", "/volume1/d/w/a.txt.rsrc"},
                .asNobody = true},
        RaceRow{.what = "native attributes copied",
                .prepare =
                    [] {
                        LayWork("/volume2");
                        ASSERT_EQ(setxattr("/volume2/s/w/a.txt", "user.author", "Ann", 3, 0), 0);
                        std::filesystem::remove_all("/volume1/d");
                        OpenToAll({"/volume1/d", "/volume1/d/w"});
                        WriteFile("/volume1/d/w/a.txt", "");
                    },
                .call =
                    [] {
                        return DRAVEACopy("/volume2/s/w/a.txt", "/volume1/d/w/a.txt", 0, 0, 6, 6, 0,
                                          0);
                    },
                .swaps = {"/volume1/d/w"},
                .traps = {"/volume1/d/w/a.txt"},
                .asNobody = true},
        RaceRow{.what = "attribute set",
                .prepare =
                    [] {
                        std::filesystem::remove_all("/volume1/d");
                        OpenToAll({"/volume1/d", "/volume1/d/w"});
                        WriteFile("/volume1/d/w/a.txt", "");
                    },
                .call = [] { return DRAVEAXattrSet("/volume1/d/w/a.txt", "user.evil", "x", 1, 0); },
                .swaps = {"/volume1/d/w"},
                .traps = {"/volume1/d/w/a.txt"},
                .asNobody = true},
        RaceRow{.what = "resource fork set",
                .prepare =
                    [] {
                        std::filesystem::remove_all("/volume1/d");
                        OpenToAll({"/volume1/d", "/volume1/d/w"});
                        WriteFile("/volume1/d/w/a.txt", "");
                        WriteFile("/volume1/d/w/a.txt.rsrc", "");
                    },
                .call =
                    [] {
                        return DRAVEAXattrSet("/volume1/d/w/a.txt", "com.apple.ResourceFork",
                                              "fork", 4, 0);
                    },
                .swaps = {"/volume1/d/w"},
                .traps = {"/volume1/d/w/a.txt", "/volume1/d/w/a.txt.rsrc"},
                .asNobody = true},
        RaceRow{.what = "side-file folder made",
                .prepare =
                    [] {
                        LayWork("/volume1");
                        std::filesystem::remove_all("/volume1/s/w/sub/@eaDir");
                    },
                .call = [] { return DRAVEAMkdir(1, "/volume1/s/w/sub/@eaDir"); },
                .swaps = {"/volume1/s/w", "/volume1/s/w/sub"},
                .traps = {"/volume1/s/w/sub/@eaDir"},
                .asNobody = true},
        RaceRow{.what = "directory copied with its ACLs and times",
                .prepare =
                    [] {
                        LayWork("/volume1");
                        std::filesystem::remove_all("/volume2/d");
                        OpenToAll({"/volume2/d"});
                    },
                .call =
                    [] {
                        DRAV_COPY_OPTION opt{};
                        opt.copyAcl = 1;
                        return DRAVCopyFileCopyDirectory("/volume1/s/w", "/volume2/d/w", &opt);
                    },
                .swaps = {"/volume2/d/w", "/volume2/d/w/sub", "/volume1/s/w/sub"},
                .traps = {"/volume2/d/w/a.txt", "/volume2/d/w/sub/@eaDir"},
                .asNobody = true},
        RaceRow{.what = "stream opened to be read",
                .prepare = [] { LayWork("/volume1"); },
                .call =
                    [] {
                        return WriteOpened(DRAVEAOpen(DRAV_EA_PATH_FILE, "/volume1/s/w/a.txt",
                                                      DRAV_EA_STREAM_NAME, O_RDONLY));
                    },
                .swaps = {"/volume1/s/w/@eaDir", "/volume1/s/w"},
                .traps = {"/volume1/s/w/@eaDir/a.txt@DravEAStream"},
                .asNobody = true},
        RaceRow{.what = "resource opened to be read",
                .prepare = [] { LayWork("/volume1"); },
                .call =
                    [] {
                        return WriteOpened(DRAVEAOpen(DRAV_EA_PATH_FILE, "/volume1/s/w/a.txt",
                                                      DRAV_EA_RESOURCE, O_RDONLY));
                    },
                .swaps = {"/volume1/s/w/@eaDir", "/volume1/s/w"},
                .traps = {"/volume1/s/w/@eaDir/a.txt@DravResource"},
                .asNobody = true},
        RaceRow{.what = "AppleDouble file checked",
                .prepare = [] { LayWork("/volume1"); },
                .call = [] { return DRAVEACheckADFile("/volume1/s/w/._a.txt"); },
                .swaps = {"/volume1/s/w"},
                .lowest = -4,
                .traps = {"/volume1/s/w/._a.txt"},
                .asNobody = true},
        RaceRow{.what = "stream opened to be written",
                .prepare = [] { LayWork("/volume1"); },
                .call =
                    [] {
                        return WriteOpened(DRAVEAOpen(DRAV_EA_PATH_FILE, "/volume1/s/w/a.txt",
                                                      DRAV_EA_STREAM_NAME, O_RDWR | O_CREAT));
                    },
                .swaps = {"/volume1/s/w/@eaDir", "/volume1/s/w"},
                .traps = {"/volume1/s/w/@eaDir/a.txt@DravEAStream"},
                .asNobody = true},
        RaceRow{
            .what = "stream opened to be emptied",
            .prepare = [] { LayWork("/volume1"); },
            .call =
                [] {
                    return WriteOpened(DRAVEAOpen(DRAV_EA_PATH_FILE, "/volume1/s/w/a.txt",
                                                  DRAV_EA_STREAM_NAME, O_RDWR | O_CREAT | O_TRUNC));
                },
            .swaps = {"/volume1/s/w/@eaDir", "/volume1/s/w"},
            .traps = {"/volume1/s/w/@eaDir/a.txt@DravEAStream"},
            .asNobody = true},
        RaceRow{
            .what = "stream attributes written into an AppleDouble file",
            .prepare =
                [] {
                    LayWork("/volume2");
                    std::filesystem::remove_all("/volume1/d");
                    OpenToAll({"/volume1/d", "/volume1/d/w"});
                    WriteFile("/volume1/d/w/a.txt", "");
                },
            .call =
                [] {
                    return DRAVEACopy("/volume2/s/w/a.txt", "/volume1/d/w/a.txt", 0, 0, 2, 1, 0, 0);
                },
            .swaps = {"/volume1/d/w"},
            .traps = {"/volume1/d/w/._a.txt"},
            .asNobody = true}),
    [](const ::testing::TestParamInfo<RaceRow> &info) {
        std::string name;
        for (const char *c = info.param.what; *c != '\0'; ++c)
            if (isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// An account's folders and files, as its own processes make them.
constexpr uid_t kAccount = 1024;
constexpr gid_t kAccountGroup = 100;

// The entries made owned by the account.
void GiveToAccount(const std::vector<std::string> &paths) {
    for (const std::string &path : paths)
        ASSERT_EQ(lchown(path.c_str(), kAccount, kAccountGroup), 0) << path;
}

// For a child's body: the account's ids alone from now on; false when not.
bool BecomeAccount() {
    return setgroups(0, nullptr) == 0 &&
           setresgid(kAccountGroup, kAccountGroup, kAccountGroup) == 0 &&
           setresuid(kAccount, kAccount, kAccount) == 0;
}

// An account renames its folder out of a share folder that is being removed,
// once the removal has begun inside it, into a folder of its own on the same
// volume: the removal stops short of it, and the part of it that the removal
// had not reached (a folder of 4,060 files below the one it was emptying) is
// whole at its new place.
TEST_F(Relocation, AFolderMovedOutDuringARemovalStaysWholeWhereItWent) {
    struct Row {
        const char *what;
        std::function<void()> remove;
    };
    const Row rows[] = {
        {"SHAREIRemoveDir", [] { EXPECT_EQ(SHAREIRemoveDir("/volume1/share", 0), 1); }},
        {"DRAVShareSetDestFolder without keep",
         [] { (void)DRAVShareSetDestFolder("/volume1/share", 0, 0777); }},
    };
    constexpr int kWindow = 4000, kWhole = 4060;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all("/volume1/share");
        std::filesystem::remove_all("/volume1/acct");
        OpenToAll({"/volume1/share"});
        MakeDirs("/volume1/share/F/w/big");
        MakeDirs("/volume1/acct");
        std::vector<std::string> owned{"/volume1/acct", "/volume1/share/F", "/volume1/share/F/w",
                                       "/volume1/share/F/w/big"};
        for (int i = 0; i < kWindow; ++i)
            owned.push_back("/volume1/share/F/w/f" + std::to_string(i));
        for (int i = 0; i < kWhole; ++i)
            owned.push_back("/volume1/share/F/w/big/g" + std::to_string(i));
        for (size_t i = 4; i < owned.size(); ++i) WriteFile(owned[i], "mine");
        GiveToAccount(owned);
        // At the first entry the removal takes from w, F goes elsewhere.
        testsupport::RunningChild account([](testsupport::ChildSteps &steps) {
            if (!BecomeAccount()) return 2;
            testsupport::DirEvents removed("/volume1/share/F/w", 0, true);
            steps.Ready();
            if (!removed.Next(testsupport::kPatience)) return 3;
            return rename("/volume1/share/F", "/volume1/acct/F") == 0 ? 0 : 4;
        });
        ASSERT_TRUE(account.Ready());
        row.remove();
        ASSERT_EQ(account.Wait(), 0) << "the folder was moved while the removal ran";
        EXPECT_EQ(ListTree("/volume1/acct/F/w/big").size(), static_cast<size_t>(kWhole));
        EXPECT_EQ(ReadFile("/volume1/acct/F/w/big/g4059"), "mine");
        EXPECT_FALSE(Exists("/volume1/share/F"));
    }
}

// A file that its writer changes while every copy of it runs: the move gives
// up what its copies took, keeps that file where it was saved (a direct move
// puts its folder back from "@tmp"), says so, and fails with 0x3900.
int g_changing = -1;  // the file, open wherever the move takes it
void ChangeWhileCopied(int64_t, int64_t) {
    (void)qlibc::WriteAll(g_changing, "+", 1);
}

TEST_F(Relocation, AFileChangedDuringEveryCopyStaysAndFailsTheMove) {
    for (const int mode : {DRAV_SHARE_MOVE_ALL, DRAV_SHARE_MOVE_DIRECT}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        for (const char *dir : {"/volume1/tree", "/volume2/tree", "/volume1/@tmp", "/volume2/@tmp"})
            std::filesystem::remove_all(dir);
        WriteFile("/volume1/tree/a.txt", "alpha");
        WriteFile("/volume1/tree/sub/log", "start");
        const qlibc::Fd log(open("/volume1/tree/sub/log", O_WRONLY | O_APPEND | O_CLOEXEC));
        g_changing = log.Get();
        DRAV_COPY_OPTION opt{};
        opt.pfnProgress = ChangeWhileCopied;
        testsupport::LogCapture logged;
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVShareMove("/volume1/tree", "/volume2/tree", mode, &opt), -1);
        EXPECT_EQ(QLIBCErrGet(), 0x3900);
        EXPECT_EQ(ReadFile("/volume2/tree/a.txt"), "alpha");
        EXPECT_EQ(ListTree("/volume1/tree"), (std::vector<std::string>{"sub", "sub/log"}));
        EXPECT_TRUE(ReadFile("/volume1/tree/sub/log").starts_with("start+"));
        logged.ExpectHasAll(
            {".*:[0-9]+ /volume1/[^ ]*/sub/log was saved or changed during its copy: it stays",
             ".*:[0-9]+ What stays at /volume1/.* was not copied to /volume2/tree: it is kept",
             ".*:[0-9]+ Failed to remove the dir which path=/volume1/.*"});
    }
}

// The opens of the entries of one folder, watched from its making on, so
// that none is missed however late the watcher looks (an inotify queue).
class OpenWatch {
  public:
    explicit OpenWatch(const std::string &dir) : fd_(inotify_init1(IN_CLOEXEC)) {
        if (fd_.Ok()) (void)inotify_add_watch(fd_.Get(), dir.c_str(), IN_OPEN);
    }
    // Until the entry name was opened: false at the deadline.
    bool Await(const char *szName) {
        const auto until = std::chrono::steady_clock::now() + testsupport::kPatience;
        alignas(struct inotify_event) char buf[4096];
        while (fd_.Ok()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            struct pollfd p = {fd_.Get(), POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            const ssize_t n = read(fd_.Get(), buf, sizeof(buf));
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto *e = reinterpret_cast<const struct inotify_event *>(buf + at);
                if (e->len > 0 && strcmp(e->name, szName) == 0) return true;
                at += static_cast<ssize_t>(sizeof(*e) + e->len);
            }
        }
        return false;
    }

  private:
    qlibc::Fd fd_;
};

// A move while an account writes into its source: the account waits until
// the copy has opened a big file of a folder below the top (so that the
// copy has read the top already), then saves a file into the top or renames a
// folder of its own data into it. Whatever the move answers, nothing is lost:
// every file is whole at the new place, or the move failed and every file is
// whole at the old one.
struct SaveRow {
    std::string what;
    const char *src, *dst;
    bool external;
    int (*move)();
    bool renameIn = false;  // a folder renamed in, else a file saved
};

void PrintTo(const SaveRow &row, std::ostream *os) {
    *os << row.what;
}

// Each way of moving, with a file saved and with a folder renamed in.
std::vector<SaveRow> SaveRows() {
    const SaveRow moves[] = {
        {"staged move", "/volume1/tree", "/volume2/tree", false,
         [] {
             return DRAVShareMove("/volume1/tree", "/volume2/tree", DRAV_SHARE_MOVE_ALL, nullptr);
         }},
        {"direct move", "/volume1/tree", "/volume2/tree", false,
         [] {
             return DRAVShareMove("/volume1/tree", "/volume2/tree", DRAV_SHARE_MOVE_DIRECT,
                                  nullptr);
         }},
        {"move to an external volume", "/volume1/@svc", "/volumeUSB1/usbshare1/@svc", true,
         [] {
             return DRAVCopyDirToExternal("/volume1/@svc", "/volumeUSB1/usbshare1/@svc", 0,
                                          nullptr);
         }},
    };
    std::vector<SaveRow> rows;
    for (const SaveRow &move : moves)
        for (const bool renameIn : {false, true}) {
            rows.push_back(move);
            rows.back().what += renameIn ? ", a folder renamed in" : ", a file saved";
            rows.back().renameIn = renameIn;
        }
    return rows;
}

class SavedDuringAMove : public testsupport::TwoVolumes,
                         public ::testing::WithParamInterface<SaveRow> {};

TEST_P(SavedDuringAMove, EveryFileIsWholeAtOneEnd) {
    const SaveRow &row = GetParam();
    if (row.external) MountTmpfsAt("/volumeUSB1/usbshare1");
    const std::string src = row.src;
    std::string big(16 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
    std::map<std::string, std::string> files{
        {"a.txt", "alpha"}, {"sub/b.txt", "beta"}, {"sub/big", big}};
    for (const auto &[rel, data] : files) WriteFile(src + "/" + rel, data);
    OpenToAll({row.src, (src + "/sub").c_str()});
    WriteFile("/volume1/acct/mine/data.txt", "another account's");
    GiveToAccount({"/volume1/acct", "/volume1/acct/mine", "/volume1/acct/mine/data.txt"});
    const std::string added = row.renameIn ? "mine/data.txt" : "saved.txt";
    files[added] = row.renameIn ? "another account's" : "saved while it moved";

    OpenWatch opens(src + "/sub");
    testsupport::RunningChild account([&](testsupport::ChildSteps &steps) {
        if (!BecomeAccount()) return 2;
        steps.Ready();
        if (!opens.Await("big")) return 3;
        if (row.renameIn) return rename("/volume1/acct/mine", (src + "/mine").c_str()) == 0 ? 0 : 4;
        const qlibc::Fd fd(open((src + "/saved.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
        return fd.Ok() && qlibc::WriteAll(fd.Get(), "saved while it moved", 20) ? 0 : 5;
    });
    ASSERT_TRUE(account.Ready());
    const int moved = row.move();
    ASSERT_EQ(account.Wait(), 0) << "the account wrote while the copy ran";
    ASSERT_TRUE(moved == 0 || moved == -1) << moved;
    const std::string end = moved == 0 ? row.dst : row.src;
    for (const auto &[rel, data] : files) {
        ASSERT_TRUE(Exists(end + "/" + rel)) << end << "/" << rel;
        EXPECT_TRUE(ReadFile(end + "/" + rel) == data) << end << "/" << rel;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SavedDuringAMove, ::testing::ValuesIn(SaveRows()),
                         [](const ::testing::TestParamInfo<SaveRow> &info) {
                             std::string name;
                             for (const char c : info.param.what)
                                 if (isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
