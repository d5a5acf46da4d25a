// File systems: mount records, free space and kinds, ext superblocks,
// progress files, directory sizes, directory creation and removable mounts.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drav_storage.h"
#include "support/appliance.h"
#include "support/containers.h"
#include "support/dir_state.h"
#include "support/drav_fixture.h"
#include "support/failing_listing.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/loop_device.h"
#include "support/processes.h"
#include "support/update_fixture.h"

using testsupport::Items;
using testsupport::MountTmpfs;
using testsupport::WriteFile;

namespace {

// The caller must free the result with QLIBCSzListFree. Each push is given the address of the
// pointer, so it is the pointer as it stands after the last push that is returned.
QLIBSZLIST *List(const std::vector<std::string> &items) {
    QLIBSZLIST *list = QLIBCSzListAlloc(512);
    for (const auto &item : items) EXPECT_GE(QLIBCSzListPush(&list, item.c_str()), 0);
    return list;
}

}  // namespace

TEST(FileSystem, MountRecords) {
    MountTmpfs("vol1dev", "/volume1", 8);
    MountTmpfs("vol2dev", "/volume2", 4, true);
    MountTmpfs("old", "/volume3", 4);
    MountTmpfs("new", "/volume3", 6);  // hides the first mount
    QLIBSZLIST *list = List({"/volume2", "/volume1", "/tmp/none", "/proc", "/volume3"});
    FS_INFO **infos = nullptr;
    // The result counts the records found, not the paths asked for: /volume1 and /volume2 give one
    // each and /volume3 two, one for each mount on it. The array follows the list instead, five
    // slots for five paths, with null where a path gave no record.
    ASSERT_EQ(FSInfoGetAll(list, &infos), 4);  // three volumes, one twice
    ASSERT_NE(infos, nullptr);
    ASSERT_NE(infos[1], nullptr);
    EXPECT_STREQ(infos[1]->szMountPath, "/volume1");
    EXPECT_STREQ(infos[1]->szDevice, "vol1dev");
    EXPECT_EQ(infos[1]->ullTotal, 8ull << 20);
    EXPECT_EQ(infos[1]->ullAvail, 8ull << 20);
    EXPECT_EQ(infos[1]->mode, DRAV_FS_MODE_RW);
    EXPECT_EQ(infos[1]->fsId, DRAV_FS_EXT3) << "tmpfs counts as ext3";
    ASSERT_NE(infos[0], nullptr);
    EXPECT_EQ(infos[0]->mode, DRAV_FS_MODE_RO);
    EXPECT_EQ(infos[2], nullptr) << "not mounted";
    EXPECT_EQ(infos[3], nullptr) << "a kind outside the table";
    ASSERT_NE(infos[4], nullptr);
    EXPECT_STREQ(infos[4]->szDevice, "new");
    EXPECT_EQ(infos[4]->ullTotal, 6ull << 20);
    // The caller owns both the records and the array. Null slots go through FSInfoFree as well,
    // and the array is freed last.
    for (int i = 0; i < 5; ++i) FSInfoFree(infos[i]);
    free(infos);
    QLIBCSzListFree(list);

    // A start value that is not null shows that the call itself writes null. Nothing to report is
    // a plain 0, told apart from the -1 for a null argument.
    FS_INFO *info = reinterpret_cast<FS_INFO *>(1);
    EXPECT_EQ(FSInfoGet("/tmp/none", &info), 0);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(FSInfoGet("/proc", &info), 0);
    EXPECT_EQ(info, nullptr);
    testsupport::LogCapture log;
    EXPECT_EQ(FSInfoGet(nullptr, &info), -1);
    EXPECT_EQ(FSInfoGetAll(nullptr, &infos), -1);
    EXPECT_TRUE(log.Has(".*null input found in FSInfoGetAll\\(\\)"));

    // Free space, and the path lists by prefix and mode.
    WriteFile("/volume1/data", std::string(1 << 20, 'x'));
    EXPECT_EQ(DRAVFSGetFSAvailSize("/volume1"), 7ull << 20);
    EXPECT_EQ(DRAVFSGetFSAvailSize("/nonexistent"), 0u);
    EXPECT_EQ(DRAVFSGetFSAvailSize(nullptr), 0u);
    struct {
        // The mode is a set of bits, so RW | RO lists both sorts, and 0 sets no condition:
        // /volume2 is found though it is read-only.
        FS_PATH_FILTER filter;
        std::vector<std::string> points;
    } const rows[] = {
        {{"/volume", DRAV_FS_MODE_RW}, {"/volume1", "/volume3", "/volume3"}},
        {{"/volume", DRAV_FS_MODE_RO}, {"/volume2"}},
        {{"/volume", DRAV_FS_MODE_RW | DRAV_FS_MODE_RO},
         {"/volume1", "/volume2", "/volume3", "/volume3"}},
        {{"/volume2", 0}, {"/volume2"}},
    };
    for (const auto &row : rows) {
        QLIBSZLIST *points = QLIBCSzListAlloc(512);
        ASSERT_EQ(DRAVFSPathEnum(&row.filter, &points), 0);
        EXPECT_EQ(Items(points), row.points) << row.filter.szPrefix << " " << row.filter.mode;
        QLIBCSzListFree(points);
    }
    EXPECT_EQ(DRAVFSPathEnum(nullptr, nullptr), -1);
}

TEST(FileSystem, MountPointsAndDevicesOfVolumePaths) {
    MountTmpfs("vol1dev", "/volume1", 4);
    MountTmpfs("vol10dev", "/volume10", 4);
    testsupport::MakeDirs("/volume10/share/dir");
    testsupport::MakeDirs("/volume1/share");
    // /volume1 is listed first, and is no ancestor of /volume10.
    char dev[64];
    // The path is resolved before it is matched, as its '..' shows, and a match counts only at the
    // end of a whole path part.
    ASSERT_EQ(DRAVFSVolPathToDevPath("/volume10/share/../share/dir", dev, sizeof(dev)), 0);
    EXPECT_STREQ(dev, "vol10dev");
    ASSERT_EQ(DRAVFSVolPathToDevPath("/volume1", dev, sizeof(dev)), 0);
    EXPECT_STREQ(dev, "vol1dev");
    // A path under /dev is a device already and comes back as it is; this test makes no such node.
    ASSERT_EQ(DRAVFSVolPathToDevPath("/dev/sdq1", dev, sizeof(dev)), 0);
    EXPECT_STREQ(dev, "/dev/sdq1");
    EXPECT_EQ(DRAVFSVolPathToDevPath("/tmp", dev, sizeof(dev)), -1) << "not on a volume";
    EXPECT_EQ(DRAVFSVolPathToDevPath("/volume1/missing", dev, sizeof(dev)), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x2A00);
    // The name vol10dev needs 9 bytes with its closing zero, so a buffer of 4 is a failure and the
    // name is not cut short.
    EXPECT_EQ(DRAVFSVolPathToDevPath("/volume10", dev, 4), -1) << "no room";

    EXPECT_EQ(DRAVFSHasMountPoint("/volume1/"), 1);
    EXPECT_EQ(DRAVFSHasMountPoint("/volume1/share"), 0);
    EXPECT_EQ(DRAVFSHasMountPoint("/volume"), 0) << "/volume1 is not below /volume";
    MountTmpfs("sub", "/volume1/share", 1);
    EXPECT_EQ(DRAVFSHasMountPoint("/volume1/share/"), 1);
    // The inner mount has to go first, as the kernel refuses to unmount a volume with another one
    // mounted on it.
    ASSERT_EQ(umount("/volume1/share"), 0);
    ASSERT_EQ(umount("/volume1"), 0);
    EXPECT_EQ(DRAVFSHasMountPoint("/volume1"), 0) << "only /volume10 is mounted";
    EXPECT_EQ(DRAVFSHasMountPoint(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

TEST(FileSystem, KindsByNameAndByStatfs) {
    // An id is the place of the name in this list, from 0 for reiserfs to 8 for udf, and the type
    // bit is 1 shifted by it: ext4 has id 3 and bit 8.
    for (int id = 0; id < 9; ++id) {
        const char *names[] = {"reiserfs", "vfat",    "ext3",    "ext4", "ntfs",
                               "cifs",     "hfsplus", "iso9660", "udf"};
        EXPECT_EQ(DRAVFSGetFSIdByName(names[id]), id);
        EXPECT_EQ(DRAVFSTypeBitGet(names[id]), 1 << id);
    }
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVFSGetFSIdByName("ext2"), -1);
    EXPECT_TRUE(log.Has(".*ext2 is not valid file system name\\."));
    EXPECT_EQ(DRAVFSTypeBitGet("ext2"), 0);
    EXPECT_EQ(DRAVFSTypeBitGet(nullptr), 0);

    EXPECT_EQ(DRAVGetFSType("/tmp", 0), DRAV_FS_EXT3);  // tmpfs
    // This path exists, but procfs is none of the known kinds, so the answer is the same -1 as for
    // a missing path.
    EXPECT_EQ(DRAVGetFSType("/proc", 0), -1);
    EXPECT_EQ(DRAVGetFSType("/tmp/missing", 0), -1);
    ASSERT_EQ(chdir("/tmp"), 0);
    // With the flag set, the working directory stands in for a path that is missing or null; the
    // chdir above makes that a tmpfs.
    EXPECT_EQ(DRAVGetFSType("/tmp/missing", 1), DRAV_FS_EXT3) << "the working directory's";
    EXPECT_EQ(DRAVGetFSType(nullptr, 1), DRAV_FS_EXT3);
}

TEST(FileSystem, FixtureGivesKindsAtAndBelowItsMounts) {
    testsupport::MakeDirs("/.machine-fixture");
    // Tmpfs volumes: statfs alone gives each the ext kind.
    for (const char *vol : {"/volume1", "/volume10", "/volumeUSB1"}) MountTmpfs("tmpfs", vol, 1);
    testsupport::MakeDirs("/volume1/share/dir");
    testsupport::MakeDirs("/volumeUSB1/usbshare");
    // Each line gives a mount and a kind number, here 1 for vfat, 6 for hfsplus and 4 for ntfs.
    // The slash after one mount must not matter, and the last two lines, which have no number
    // where one belongs, must do no harm to the rest.
    WriteFile("/.machine-fixture/fstype",
              "/volume1 1\n/volume1/share/dir/ 6\n/volumeUSB1 4\nbroken line\n/volume9 x\n");
    const struct {
        const char *path;
        int fUseWorkDir;
        int kind;
    } cases[] = {
        {"/volume1", 0, DRAV_FS_VFAT},
        {"/volume1/share", 0, DRAV_FS_VFAT},
        {"/volume1/share/dir", 0, DRAV_FS_HFSPLUS},  // the longer mount wins
        {"/volume10", 0, DRAV_FS_EXT3},              // not below "/volume1"
        {"/volumeUSB1/usbshare", 0, DRAV_FS_NTFS},
        {"/tmp", 0, DRAV_FS_EXT3},
        {"/volume1/missing", 0, -1},            // a missing path stays a failure
        {"/volume1/missing", 1, DRAV_FS_NTFS},  // the working directory's kind
        {"usbshare", 0, DRAV_FS_NTFS},          // relative to the working directory
    };
    // Needed before the loop: the row with the flag and the relative path get ntfs only because
    // the working directory lies on /volumeUSB1.
    ASSERT_EQ(chdir("/volumeUSB1"), 0);
    for (const auto &c : cases)
        EXPECT_EQ(DRAVGetFSType(c.path, c.fUseWorkDir), c.kind) << c.path << " " << c.fUseWorkDir;
    ASSERT_EQ(unlink("/.machine-fixture/fstype"), 0);
    EXPECT_EQ(DRAVGetFSType("/volume1", 0), DRAV_FS_EXT3) << "without the file, statfs's kind";
}

TEST(FileSystem, ExtSuperblocks) {
    testsupport::LoopDevice ext4("/dev/md2", 16, "ext4");
    // Loop devices need rights and kernel support that a machine may lack, so the first one
    // decides whether the test is skipped. Once it works, a failing second one is an error.
    if (!ext4.Ok()) GTEST_SKIP() << ext4.Reason();
    testsupport::LoopDevice ext2("/dev/md3", 16, "ext2");
    ASSERT_TRUE(ext2.Ok()) << ext2.Reason();
    // The results are ids of the name table: 3 is ext4, and an ext2 disk gives 2, the id of ext3,
    // since ext2 has none of its own.
    EXPECT_EQ(DRAVFSGetExtType("/dev/md2"), 3);
    EXPECT_EQ(DRAVFSGetExtType("/dev/md3"), 2);
    // The volume header of HFS+ starts at byte 1024, where the ext superblock starts too, and
    // opens with the letters H+. The type of such a disk is therefore known, but asking for its
    // ext version fails.
    std::string hfs(4096, '\0');
    hfs[1024] = 'H';
    hfs[1025] = '+';
    WriteFile("/dev/hfsdisk", hfs);
    EXPECT_EQ(DRAVFSGetExtType("/dev/hfsdisk"), 6);
    EXPECT_EQ(DRAVFSGetExtVersion("/dev/hfsdisk"), -1);
    WriteFile("/dev/blank", std::string(4096, '\0'));
    EXPECT_EQ(DRAVFSGetExtType("/dev/blank"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0xD900);
    // Reaches past byte 1024 but holds only 76 bytes of the superblock, so the read comes up short
    // (0x0A00). The full-length blank disk gives 0xD900 instead, and a node that cannot be opened
    // 0x0900.
    WriteFile("/dev/tiny", std::string(1100, '\0'));
    EXPECT_EQ(DRAVFSGetExtType("/dev/tiny"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0A00);
    EXPECT_EQ(DRAVFSGetExtType("/dev/none"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVFSGetExtType(nullptr), -1);
    EXPECT_TRUE(log.Has(".*Invaild Argument \\(\\(\\(void \\*\\)0\\) != szDevPath\\)=\\[0\\]\n?"));

    testsupport::MakeDirs("/volume2");
    ASSERT_EQ(mount("/dev/md2", "/volume2", "ext4", 0, nullptr), 0) << strerror(errno);
    EXPECT_EQ(DRAVFSGetExtTypeByPath("/volume2"), 3);
    FS_INFO *info = nullptr;
    ASSERT_EQ(FSInfoGet("/volume2", &info), 1);
    EXPECT_EQ(info->fsId, DRAV_FS_EXT4) << "named by the mount table";
    EXPECT_EQ(DRAVGetFSType("/volume2", 0), DRAV_FS_EXT3) << "statfs knows only ext";
    FSInfoFree(info);
    // Unmounted while the LoopDevice objects still exist, because a mounted device stays busy.
    ASSERT_EQ(umount("/volume2"), 0);

    std::string rs(128 * 512 + 512, '\0');
    // The mark lies 52 bytes into the block at 65536, which is sector 128 of 512 bytes; the image
    // has just that one sector more. The 9 letters are copied without a closing zero.
    memcpy(&rs[65536 + 52], "DrAvRs2Fs", 9);
    WriteFile("/dev/rsdisk", rs);
    EXPECT_EQ(DRAVFSIsDravRs2Fs("/dev/rsdisk"), 1);
    EXPECT_EQ(DRAVFSIsDravRs2Fs("/dev/md2"), 0);
    EXPECT_EQ(DRAVFSIsDravRs2Fs("/dev/none"), 0);
    EXPECT_EQ(DRAVFSIsDravRs2Fs(nullptr), 0);
}

TEST(FileSystem, ProgressFilesOfTheTools) {
    char name[32];
    // /dev/ is taken off and the '/' left in the name becomes '.', so that it can be part of a
    // file name, as in mkfs.progress.vg1.lv below.
    ASSERT_EQ(DRAVFSProgressDevNameGet("/dev/vg1/lv", name, sizeof(name)), 0);
    EXPECT_STREQ(name, "vg1.lv");
    // Room for 3 bytes keeps two letters and the closing zero. Here a cut name is a success, while
    // DRAVFSVolPathToDevPath fails without room.
    ASSERT_EQ(DRAVFSProgressDevNameGet("/dev/md2", name, 3), 0);
    EXPECT_STREQ(name, "md");
    EXPECT_EQ(DRAVFSProgressDevNameGet(nullptr, name, 3), -1);

    uint64_t done = 0, total = 0;
    WriteFile("/tmp/mkfs.progress.vg1.lv", "35/120\n");
    ASSERT_EQ(DRAVFSMkfsStatusGet("/dev/vg1/lv", &done, &total), 0);
    EXPECT_EQ(done, 35u);
    EXPECT_EQ(total, 120u);
    // Two failures are told apart: no progress file (0x0700), and a file whose text is not two
    // numbers around a '/' (0x8100).
    EXPECT_EQ(DRAVFSMkfsStatusGet("/dev/md9", &done, &total), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0700);
    WriteFile("/tmp/mkfs.progress.md9", "35 of 120\n");
    EXPECT_EQ(DRAVFSMkfsStatusGet("/dev/md9", &done, &total), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x8100);

    // resize2fs runs and has written its percentage.
    testsupport::InstallSandboxPs("  812 root      1000 R    resize2fs -p /dev/md2\n");
    WriteFile("/tmp/resize2fs.progress.md2", "42.5\n");
    float pct = -1;
    EXPECT_EQ(DRAVFSExpandProgress("/dev/md2", &pct), 0);
    EXPECT_FLOAT_EQ(pct, 42.5f);
}

TEST(FileSystem, ExpandProgressWithoutResize2fsGivesUpAfterFourLooks) {
    testsupport::InstallSandboxPs();
    testsupport::MachineFixture machine;
    float pct = -1;
    EXPECT_EQ(DRAVFSExpandProgress("/dev/md2", &pct), -1);
    // The failing call still writes its output, so the -1 set above does not stay.
    EXPECT_EQ(pct, 0.0f);
    // A second between looks, through the machine's wait.
    EXPECT_EQ(machine.Calls(), std::vector<std::string>(4, "wait 1"));
}

TEST(FileSystem, DirectorySizes) {
    MountTmpfs("target", "/volume2", 1);
    WriteFile("/volume1/share/a", std::string(1000, 'a'));
    WriteFile("/volume1/share/.hidden", std::string(500, 'h'));
    WriteFile("/volume1/share/sub/b", std::string(2000, 'b'));
    WriteFile("/volume1/share/sub/deeper/c", std::string(30, 'c'));
    ASSERT_EQ(symlink("/volume1/share", "/volume1/share/sub/loop"), 0);  // back up
    ASSERT_EQ(symlink("/volume1/share/a", "/volume1/share/alink"), 0);
    ASSERT_EQ(chdir("/tmp"), 0);
    // Adds a, b, c and alink, which counts with the 1000 bytes of the file it points to: 4030 in
    // all. The 500 bytes of .hidden are left out.
    EXPECT_EQ(DRAVFSGetFullDirSize("/volume1/share"), 1000u + 2000 + 30 + 1000);
    char cwd[64];
    EXPECT_STREQ(getcwd(cwd, sizeof(cwd)), "/tmp") << "the working directory stays";
    // A path from the working directory: the directories below it are summed too.
    ASSERT_EQ(chdir("/volume1"), 0);
    EXPECT_EQ(DRAVFSGetFullDirSize("share"), 1000u + 2000 + 30 + 1000);
    ASSERT_EQ(chdir("/tmp"), 0);
    // A plain file has no directory size: the result is 0, and the error code is what marks it as
    // a failure.
    EXPECT_EQ(DRAVFSGetFullDirSize("/volume1/share/a"), 0u);
    EXPECT_EQ(QLIBCErrGet(), 0xBE00);
    EXPECT_EQ(DRAVFSGetFullDirSize(""), 0u);

    WriteFile("/volume1/big/file", std::string(2 << 20, 'x'));
    // The 2 MiB folder does not fit on the 1 MiB target, which gives 1; sub inside share, with b
    // and c, fits and gives 0.
    EXPECT_EQ(CheckTargetFolderSize("big", nullptr, "/volume1", "/volume2"), 1);
    EXPECT_EQ(CheckTargetFolderSize("sub", "share", "/volume1", "/volume2"), 0);
    EXPECT_EQ(CheckTargetFolderSize(nullptr, nullptr, "/volume1", "/volume2"), -1);
}

// A share's user may point a link anywhere: the sum follows it only as far as
// the tree goes, each folder counted once, and a file outside is not summed
// through it. The sum runs in a child with an alarm, since a sum that follows
// "/" or /proc does not end in any time a test can wait.
TEST(FileSystem, ADirectorySizeKeepsToItsTree) {
    // The tree holds 1000 + 2000 + 30 + 400 = 3430 bytes that count. The 5 bytes in the hidden
    // folder are added only when a visible link leads to it, giving 3435. The files in other and
    // shared have sizes that would stand out in a sum.
    WriteFile("/volume1/share/a", std::string(1000, 'a'));
    WriteFile("/volume1/share/sub/b", std::string(2000, 'b'));
    WriteFile("/volume1/share/sub/deeper/c", std::string(30, 'c'));
    WriteFile("/volume1/share/sib/d", std::string(400, 'd'));
    WriteFile("/volume1/share/.hid/e", std::string(5, 'e'));
    WriteFile("/volume1/other/big", std::string(70000, 'o'));
    WriteFile("/volume1/shared/f", std::string(600, 'f'));
    struct Row {
        const char *what;
        const char *at;
        const char *to;
        uint64_t size;
    };
    static const Row kRows[] = {
        {"up to the root", "/volume1/share/sub/up", "/", 3430},
        {"to /proc", "/volume1/share/proc", "/proc", 3430},
        {"to /etc", "/volume1/share/sub/deeper/etc", "/etc", 3430},
        {"up to the volume", "/volume1/share/vol", "/volume1", 3430},
        {"to another share", "/volume1/share/sub/other", "../../other", 3430},
        {"to a share whose name begins with the top's", "/volume1/share/shared", "/volume1/shared",
         3430},
        {"to a sibling folder", "/volume1/share/sub/sibling", "../sib", 3430},
        {"to a folder of the top", "/volume1/share/child", "/volume1/share/sub", 3430},
        {"to a hidden folder of the tree", "/volume1/share/shown", ".hid", 3435},
        {"to a file outside", "/volume1/share/passwd", "/etc/passwd", 3430},
        {"to a file of another share", "/volume1/share/sib/big", "/volume1/other/big", 3430},
    };
    static constexpr const char *kSum = "/tmp/sum";
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.what);
        // Clears the links of all rows, so that each sum sees just the one planted next. The old
        // result goes too, so it cannot be taken for that of a child that ended early.
        for (const Row &other : kRows) (void)unlink(other.at);
        (void)unlink(kSum);
        testsupport::PlantLink(row.to, row.at);
        const int status = testsupport::InChild([] {
            alarm(10);  // only a sum that left the tree meets it
            // The child has its own memory, so the sum comes back through a file.
            WriteFile(kSum, std::to_string(DRAVFSGetFullDirSize("/volume1/share")));
            return 0;
        });
        EXPECT_EQ(status, 0) << "(" << 128 + SIGALRM << ": it did not end)";
        if (status == 0) {
            EXPECT_EQ(testsupport::ReadFile(kSum), std::to_string(row.size));
        }
    }
}

// A listing that fails part way leaves the sum short: it is a failure, never
// a smaller size.
TEST(FileSystem, ADirectorySizeWithAFailedListingIsAFailure) {
    WriteFile("/volume1/share/a", std::string(1000, 'a'));
    for (int i = 0; i < 6; ++i) WriteFile("/volume1/share/six/f" + std::to_string(i), "x");
    const testsupport::FailingListing failing("/volume1/share/six");
    testsupport::LogCapture log;
    QLIBCErrSet(0);
    // The 1000 bytes of a can still be read, yet the result is 0, since a part of the sum would
    // look like a true size. The error code marks the failure.
    EXPECT_EQ(DRAVFSGetFullDirSize("/volume1/share"), 0u);
    EXPECT_EQ(QLIBCErrGet(), 0x0A00);
    EXPECT_TRUE(log.Has(".*Failed to read the folders of /volume1/share, Input/output error"));
}

TEST(FileSystem, MkdirP) {
    WriteFile("/tmp/t/a/b", "a file in the way");
    const char *path = "/tmp/t/a/b/c";
    const char *end = nullptr;
    // After the end pointer come the remove flag, the owner, the group and the mode; -1 sets no
    // value for the last three.
    EXPECT_EQ(DRAVFSMkdirP(path, &end, 0, -1, -1, -1), -1);
    EXPECT_EQ(QLIBCErrGet(), 0xA100);
    EXPECT_EQ(errno, ENOTDIR);
    // The end pointer points into the caller's own string, so it is compared with path itself; on
    // success it stands at the closing zero.
    EXPECT_EQ(end, path + strlen("/tmp/t/a/b")) << "at the '/' after b";
    // The file is the last part here, so the failure is "already there" (0x0800) and not "no way
    // through" (0xA100).
    EXPECT_EQ(DRAVFSMkdirP("/tmp/t/a/b", &end, 0, -1, -1, -1), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0800);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(DRAVFSMkdirP(path, &end, 1, -1, -1, -1), 0) << "the file is removed";
    EXPECT_EQ(end, path + strlen(path));
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // A given mode is exact, whatever the umask; an owner is given to new directories only.
    mode_t old = umask(077);
    ASSERT_EQ(DRAVFSMkdirP("/tmp/t/m//n/", nullptr, 0, 1234, -1, 0775), 0);
    // Setting the old mask returns the current one, so this line both restores it and checks that
    // the call left 077 in place.
    EXPECT_EQ(umask(old), 077) << "the umask comes back";
    ASSERT_EQ(stat("/tmp/t/m/n", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0775u);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, getegid());
    ASSERT_EQ(stat("/tmp/t", &st), 0);
    EXPECT_EQ(st.st_uid, 0u);

    testsupport::LogCapture log;
    EXPECT_EQ(DRAVFSMkdirP("", nullptr, 0, -1, -1, -1), -1);
    EXPECT_TRUE(log.Has(".*Invaild Argument \\(0 != \\*szPath\\)=\\[0\\]\n?"));
    EXPECT_EQ(DRAVFSMkdirP("/proc/x/y", nullptr, 0, -1, -1, -1), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x3C00);
}

// A link on the way is never followed, made through, chowned through or
// removed, not even with the remove flag: the walk stops there as at a
// non-directory (ELOOP), and what the link leads to stays as it was.
TEST(FileSystem, MkdirPNeverGoesThroughALink) {
    testsupport::MakeDirs("/tmp/t/elsewhere");
    ASSERT_EQ(symlink("/tmp/t/elsewhere", "/tmp/t/link"), 0);
    struct stat was;
    ASSERT_EQ(stat("/tmp/t/elsewhere", &was), 0);
    // A link with more path behind it gives 0xA100 and a link as the last part 0x0800, with or
    // without a trailing '/'. The remove flag changes neither.
    const struct {
        const char *path;
        int remove;
        const char *stop;  // where the end pointer is left
        int code;
    } cases[] = {
        {"/tmp/t/link/x", 0, "/tmp/t/link", 0xA100},
        {"/tmp/t/link/x/y", 1, "/tmp/t/link", 0xA100},
        {"/tmp/t/link", 1, "/tmp/t/link", 0x0800},
        {"/tmp/t/link/", 0, "/tmp/t/link", 0x0800},
    };
    for (const auto &c : cases) {
        const char *end = nullptr;
        errno = 0;
        EXPECT_EQ(DRAVFSMkdirP(c.path, &end, c.remove, 1234, 100, 0777), -1) << c.path;
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.path;
        EXPECT_EQ(errno, ELOOP) << c.path;
        EXPECT_EQ(end, c.path + strlen(c.stop)) << c.path;
        struct stat st;
        // lstat looks at the link itself and stat at what it leads to, so both are needed: one
        // shows that the link was not removed, the other that its target did not change.
        ASSERT_EQ(lstat("/tmp/t/link", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.path << ": the link stays";
        ASSERT_EQ(stat("/tmp/t/elsewhere", &st), 0);
        EXPECT_EQ(st.st_uid, was.st_uid) << c.path;
        EXPECT_EQ(st.st_mode, was.st_mode) << c.path;
        EXPECT_TRUE(testsupport::DirNames("/tmp/t/elsewhere").empty()) << c.path;
    }
}

TEST(FileSystem, RemovableMountsAreLeftAloneOutsideTheMask) {
    testsupport::Appliance().StandIn("/usr/drav/bin/dravmount");
    MountTmpfs("vol1dev", "/volume1", 1);
    // ext3 and tmpfs are no removable kinds: nothing to do, nothing run.
    EXPECT_EQ(DRAVFSISORemoteUnmount("/volume1", 1 << DRAV_FS_EXT3, 1), 0);
    // Removable kinds asked for, none mounted at or below the path.
    EXPECT_EQ(DRAVFSISORemoteUnmount("/volume1/", 0x1A0, 1), 0);
    EXPECT_EQ(DRAVFSISORemoteUnmount("/volume1", 0x1A0, 0), 0);
    EXPECT_TRUE(testsupport::Appliance::Calls().empty());
    EXPECT_EQ(DRAVFSISORemoteUnmount(std::string(4095, 'a').c_str(), 0x20, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0200);
    EXPECT_EQ(DRAVFSISORemoteUnmount(nullptr, 0x20, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

TEST(FileSystem, GuidAndPartitionOfAnExternalVolume) {
    testsupport::Appliance appliance;
    appliance.Defaults(
        {{"usbportcfg", "0x10000"}, {"esataportcfg", "0x20000"}, {"internalportcfg", "0xF"}});
    MountTmpfs("/dev/sdq1", "/volumeUSB1/usbshare1-1", 1);
    MountTmpfs("/dev/sdq", "/volumeUSB2/usbshare", 1);
    MountTmpfs("/dev/sdr2", "/volumeSATA1/satashare", 1);
    MountTmpfs("/dev/sda3", "/volume1", 1);
    // Each kind of disk has its own table, keyed by the disk without its partition: /dev/sdq1 is
    // looked up as sdq in the USB one, /dev/sdr2 as sdr in the eSATA one.
    testsupport::WriteKeyValues("/tmp/usbguidtab", {{"sdq", "USB-GUID-Q"}});
    testsupport::WriteKeyValues("/tmp/esataguidtab", {{"sdr", "SATA-GUID-R"}});
    // The result is 1 for an external volume, with GUID and partition filled in, 0 for an internal
    // one and -1 for a path on no mounted volume. A disk mounted whole has partition 0 here,
    // unlike the -1 in the entries of DRAVVolPartsInfoGetByDev.
    struct {
        const char *path;
        int result;
        const char *guid;
        int part;
    } const rows[] = {
        {"/volumeUSB1/usbshare1-1/dir", 1, "USB-GUID-Q", 1},
        {"/volumeUSB2/usbshare/dir", 1, "USB-GUID-Q", 0},
        {"/volumeSATA1/satashare/x", 1, "SATA-GUID-R", 2},
        {"/volume1/share", 0, "", 0},           // internal
        {"/volumeUSB3/usbshare/x", -1, "", 0},  // not mounted
        {"/tmp/x", -1, "", 0},                  // on no volume
    };
    for (const auto &row : rows) {
        char guid[64] = "";
        int part = -7;
        EXPECT_EQ(DRAVFSExtDevGUIDPartNumGet(row.path, guid, sizeof(guid), &part), row.result)
            << row.path;
        if (row.result != 1) continue;
        EXPECT_STREQ(guid, row.guid) << row.path;
        EXPECT_EQ(part, row.part) << row.path;
    }
    // The volume is still mounted, but its disk is no longer in the table. An external volume
    // without a GUID is a failure and must not pass for an internal one.
    testsupport::WriteKeyValues("/tmp/usbguidtab", {{"sdz", "other"}});
    testsupport::LogCapture log;
    char guid[64];
    int part;
    EXPECT_EQ(DRAVFSExtDevGUIDPartNumGet("/volumeUSB2/usbshare", guid, sizeof(guid), &part), -1);
    EXPECT_TRUE(log.Has(".*Failed to get GUID of sdq from /tmp/usbguidtab"));
}
