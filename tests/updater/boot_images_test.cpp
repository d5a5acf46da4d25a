// The image table, backup, install and restore on a real boot partition, and
// the rollback's care for the only copy of an image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/appliance.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "support/update_fixture.h"
#include "updater/boot/boot.h"
#include "updater/road/boot_steps.h"

using testsupport::FileMap;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const std::string kPatch = "/tmp/patch";

FileMap Dir(const std::string &dir, std::initializer_list<const char *> names) {
    FileMap m;
    for (const char *n : names)
        if (testsupport::Exists(dir + "/" + n)) m[n] = ReadFile(dir + "/" + n);
    return m;
}

}  // namespace

class BootImages : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::KernelFlags();
        boot_ = std::make_unique<testsupport::BootPartition>(8);
        if (!boot_->Ok()) GTEST_SKIP() << boot_->Reason();
        boot_->Put({{"zImage", "old kernel"},
                    {"rd.gz", "old ramdisk"},
                    {"vender", "old vendor"},
                    {"grub_cksum.drav", "old grub"}});
        for (const char *n : {"zImage", "rd.gz", "grub_cksum.drav", "updater"})
            WriteFile(kPatch + "/" + n, std::string("new ") + n);
        ASSERT_EQ(chdir(kPatch.c_str()), 0);
        testsupport::MakeDirs("/volume1");
        UPDTImageTableLoad();
        ASSERT_EQ(DRAVBootPartUnlock(), 0);
    }
    void TearDown() override {
        if (boot_ && boot_->Ok()) (void)DRAVBootPartLock();
    }
    // Copies the patch's images as the install does, without the checksum file.
    void CopyImages() {
        for (int i = 0; i < g_patchInfoCount; ++i)
            if (g_patchInfo[i].fneedupdate)
                WriteFile(std::string("/tmp/bootmnt/") + g_patchInfo[i].file,
                          ReadFile(g_patchInfo[i].file));
    }
    std::unique_ptr<testsupport::BootPartition> boot_;
};

TEST_F(BootImages, TheTableTakesWhatThePatchCarries) {
    ASSERT_EQ(DRAVBootInitPatch(), 0);
    struct {
        const char *file;
        int need;
        uint32_t datalen;
    } rows[] = {{"zImage", 1, 4096}, {"rd.gz", 1, 4096},
                {"vender", 0, 1024}, {"grub_cksum.drav", 1, 4096},
                {"hda1.tgz", 0, 0},  {"updater", 1, 4096},
                {"VERSION", 0, 0},   {"checksum.drav", 0, 0}};
    ASSERT_EQ(g_patchInfoCount, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(g_patchInfo[i].file, rows[i].file);
        EXPECT_EQ(g_patchInfo[i].fneedupdate, rows[i].need) << rows[i].file;
        // Occupied space: whole blocks (of the patch's file system, or of the
        // boot partition for an image the patch lacks).
        if (rows[i].datalen == 0)
            EXPECT_EQ(g_patchInfo[i].datalen, 0u) << rows[i].file;
        else
            EXPECT_GT(g_patchInfo[i].datalen, 0u) << rows[i].file;
    }
    EXPECT_STREQ(g_patchInfo[2].partition, "vendor");

    unlink((kPatch + "/rd.gz").c_str());
    testsupport::LogCapture log;
    UPDTImageTableLoad();
    EXPECT_EQ(DRAVBootInitPatch(), -1);
    EXPECT_TRUE(log.Has("updater:[0-9]+ Lake of rd.gz for upgrade"));
}

TEST_F(BootImages, BackUpThenRollBack) {
    ASSERT_EQ(DRAVBootInitPatch(), 0);
    ASSERT_EQ(UPDTBackupImages("/volume1"), 0);
    EXPECT_EQ(
        Dir("/volume1/dravb@ckup", {"zImage", "rd.gz", "grub_cksum.drav", "updater", "vender"}),
        (FileMap{
            {"zImage", "old kernel"}, {"rd.gz", "old ramdisk"}, {"grub_cksum.drav", "old grub"}}))
        << "only the present images that the patch replaces";
    CopyImages();
    EXPECT_EQ(UPDTRestoreImages("/volume1"), 0);
    EXPECT_EQ(Dir("/tmp/bootmnt", {"zImage", "rd.gz", "vender", "grub_cksum.drav", "updater"}),
              (FileMap{{"zImage", "old kernel"},
                       {"rd.gz", "old ramdisk"},
                       {"vender", "old vendor"},
                       {"grub_cksum.drav", "old grub"}}))
        << "the old images back, the new one gone";
}

TEST_F(BootImages, WithoutABackupTheImagesThatAreThereStay) {
    // A backup left by an earlier run is not this run's: it is never put back.
    WriteFile("/volume1/dravb@ckup/zImage", "stale kernel");
    WriteFile("/volume1/dravb@ckup/updater", "stale updater");
    ASSERT_EQ(DRAVBootInitPatch(), 0);
    WriteFile("/tmp/bootmnt/zImage", "new zImage");  // the install got this far
    WriteFile("/tmp/bootmnt/updater", "new updater");
    testsupport::LogCapture log;
    EXPECT_EQ(UPDTRestoreImages("/volume1"), -1) << "not every image was restored";
    EXPECT_EQ(
        Dir("/tmp/bootmnt", {"zImage", "rd.gz", "grub_cksum.drav", "updater"}),
        (FileMap{
            {"zImage", "new zImage"}, {"rd.gz", "old ramdisk"}, {"grub_cksum.drav", "old grub"}}))
        << "the only copies stay; the image new with the patch goes";
    EXPECT_TRUE(log.Has("updater:[0-9]+ No backup of \\[rd.gz\\], left on dravboot"));
}

TEST_F(BootImages, ChecksumLineReplace) {
    WriteFile("/tmp/src.drav", "1 2 zImage 3 4\n5 6 rd.gz 7 8\n");
    WriteFile("/tmp/bootmnt/checksum.drav", "9 9 rd.gz 9 9\n0 0 other 0 0\n1 1 zImage 1 1");
    EXPECT_EQ(UPDTChecksumLineReplace("/tmp/src.drav", "/tmp/bootmnt/checksum.drav", "rd.gz"), 0);
    EXPECT_EQ(ReadFile("/tmp/bootmnt/checksum.drav"),
              "0 0 other 0 0\n1 1 zImage 1 1\n5 6 rd.gz 7 8\n")
        << "moved to the end; a last line without newline gets one";
    testsupport::LogCapture log;
    EXPECT_EQ(UPDTChecksumLineReplace("/tmp/src.drav", "/tmp/bootmnt/checksum.drav", "vender"), -1);
    EXPECT_TRUE(
        log.Has("updater:[0-9]+ Pattern \\[vender\\] doesn't present in \\[/tmp/src.drav\\]"));
    EXPECT_EQ(UPDTChecksumLineReplace(nullptr, "/tmp/x", "p"), -1);
    EXPECT_FALSE(testsupport::Exists("/tmp/bootmnt/checksum.drav.tmp." + std::to_string(getpid())));

    // The source's line is taken as it stands, without a newline where it had none.
    WriteFile("/tmp/src.drav", "1 2 zImage 3 4\n5 6 rd.gz 7 8");
    EXPECT_EQ(UPDTChecksumLineReplace("/tmp/src.drav", "/tmp/bootmnt/checksum.drav", "zImage"), 0);
    EXPECT_EQ(ReadFile("/tmp/bootmnt/checksum.drav"),
              "0 0 other 0 0\n5 6 rd.gz 7 8\n1 2 zImage 3 4\n");
    EXPECT_EQ(UPDTChecksumLineReplace("/tmp/src.drav", "/tmp/bootmnt/checksum.drav", "rd.gz"), 0);
    EXPECT_EQ(ReadFile("/tmp/bootmnt/checksum.drav"),
              "0 0 other 0 0\n1 2 zImage 3 4\n5 6 rd.gz 7 8");

    // A target that opens but cannot be read is not replaced by what was read of it.
    ASSERT_EQ(mkdir("/tmp/bootmnt/target", 0755), 0);
    log.Clear();
    EXPECT_EQ(UPDTChecksumLineReplace("/tmp/src.drav", "/tmp/bootmnt/target", "rd.gz"), -1);
    EXPECT_TRUE(log.Has("updater:[0-9]+ Failed to read /tmp/bootmnt/target \\[.*\\]"));
    EXPECT_TRUE(testsupport::DirNames("/tmp/bootmnt/target").empty());
    EXPECT_FALSE(testsupport::Exists("/tmp/bootmnt/target.tmp." + std::to_string(getpid())));
}

// The checksum file's work file in /tmp, and the temporaries beside it, where
// any account may put a link, a folder or a file of its own first (the line
// replacement's names are foretold by the pid): the boot partition receives
// only the patch's lines, nothing is written through what was planted, and the
// work file is root's own, which no account can write or put another in place
// of.
TEST_F(BootImages, TheBootPartitionReceivesOnlyThePatchsLines) {
    const testsupport::KeyValues version = {
        {"majorversion", "4"}, {"minorversion", "1"}, {"buildphase", "2"}, {"buildnumber", "1100"}};
    testsupport::KeyValues patch = version;
    for (const auto &kv : testsupport::KeyValues{{"unique", "kvx_x86"},
                                                 {"extractsize", "20000"},
                                                 {"packageextractsize", "1000"},
                                                 {"indexdbextractsize", "30"}})
        patch.push_back(kv);
    testsupport::Appliance()
        .Defaults({{"unique", "kvx_x86"}})
        .SystemVersion(version)
        .Patch(kPatch, patch);
    WriteFile(kPatch + "/checksum.drav",
              "1 1 zImage 1 1\n2 2 rd.gz 2 2\n3 3 grub_cksum.drav 3 3\n4 4 updater 4 4\n"
              "5 5 VERSION 5 5\n");
    const std::string work = "/tmp/checksum.drav.tmp";
    const std::string names[] = {
        work, work + ".tmp." + std::to_string(getpid()),
        std::string("/tmp/") + UPDT_IMAGE_TEMP_PREFIX + "checksum.drav.tmp"};
    const testsupport::Victim victim;
    using testsupport::Plant;
    for (int reinstall : {0, 1}) {
        for (Plant plant : testsupport::kPlants) {
            SCOPED_TRACE(std::string(reinstall ? "re-install, " : "install, ") +
                         testsupport::NameOf(plant));
            WriteFile("/tmp/bootmnt/checksum.drav",
                      "9 9 zImage 9 9\n9 9 rd.gz 9 9\n0 0 other 0 0\n");
            for (const std::string &name : names) {
                std::filesystem::remove_all(name);
                testsupport::PlantAt(plant, name, victim.Path());
            }
            UPDTImageTableLoad();
            ASSERT_EQ(DRAVBootInitPatch(), 0);
            EXPECT_EQ(UPDTInstallImages(kPatch.c_str(), reinstall), 0);
            victim.ExpectKept();
            EXPECT_EQ(ReadFile("/tmp/bootmnt/checksum.drav"),
                      std::string(reinstall ? "0 0 other 0 0\n" : "") +
                          "1 1 zImage 1 1\n2 2 rd.gz 2 2\n3 3 grub_cksum.drav 3 3\n"
                          "4 4 updater 4 4\n5 5 VERSION 5 5\n");
            testsupport::ExpectRootsOwnFile(work);
        }
    }
}

// A copy that finds no room beside the old file is written over it, as a plain
// copy would; names that a killed run left beside the images go at the next
// mount's clean-up, the images stay.
TEST_F(BootImages, CopiesBesideTheFileOrInPlaceWithoutRoom) {
    WriteFile("/tmp/bootmnt/zImage", std::string(3 << 20, 'o'));
    struct statvfs vfs;
    ASSERT_EQ(statvfs("/tmp/bootmnt", &vfs), 0);
    long long room = static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
    WriteFile("/tmp/bootmnt/filler", std::string(static_cast<size_t>(room - (1 << 20)), 'f'));
    WriteFile(kPatch + "/zImage", std::string(3 << 20, 'n'));

    testsupport::LogCapture log;
    EXPECT_EQ(UPDTImageCopy((kPatch + "/zImage").c_str(), "/tmp/bootmnt", "zImage"), 0);
    EXPECT_TRUE(ReadFile("/tmp/bootmnt/zImage") == std::string(3 << 20, 'n'));
    EXPECT_TRUE(
        log.Has("updater:[0-9]+ no room for \\[zImage\\] beside the old one in "
                "/tmp/bootmnt, written in place"));
    EXPECT_FALSE(testsupport::Exists("/tmp/bootmnt/.dravnew.zImage"));

    WriteFile("/tmp/bootmnt/.dravnew.rd.gz", "half a ramdisk");
    WriteFile("/tmp/bootmnt/.dravnew.checksum.drav", "");
    UPDTImageTempsRemove("/tmp/bootmnt");
    EXPECT_EQ(Dir("/tmp/bootmnt", {".dravnew.rd.gz", ".dravnew.checksum.drav", "rd.gz", "vender"}),
              (FileMap{{"rd.gz", "old ramdisk"}, {"vender", "old vendor"}}));
}

// The backup lies in a volume, which other accounts may write: a link planted
// at its name, another's folder there, or the backup swapped for a link to
// another's images never takes the images elsewhere nor puts another's on the
// boot partition.
TEST_F(BootImages, TheBackupIsRootsOwnFolder) {
    ASSERT_EQ(DRAVBootInitPatch(), 0);
    ASSERT_EQ(chmod("/volume1", 0777), 0);
    testsupport::MakeDirs("/tmp/outside");
    const testsupport::Victim victim("/tmp/outside/zImage");

    ASSERT_EQ(testsupport::AsAccount(
                  [] { return symlink("/tmp/outside", "/volume1/dravb@ckup") == 0 ? 0 : 1; }),
              0);
    EXPECT_EQ(UPDTBackupImages("/volume1"), -1);
    EXPECT_TRUE(victim.Kept());
    EXPECT_EQ(testsupport::ListTree("/tmp/outside"), std::vector<std::string>{"zImage"});
    ASSERT_EQ(unlink("/volume1/dravb@ckup"), 0);

    ASSERT_EQ(testsupport::AsAccount([] {
                  return mkdir("/volume1/dravb@ckup", 0777) == 0 &&
                                 symlink("/tmp/outside/zImage", "/volume1/dravb@ckup/zImage") == 0
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(UPDTBackupImages("/volume1"), 0);
    struct stat st;
    ASSERT_EQ(lstat("/volume1/dravb@ckup", &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(testsupport::LinkOf("/volume1/dravb@ckup/zImage"), "(none)");
    EXPECT_EQ(ReadFile("/volume1/dravb@ckup/zImage"), "old kernel");
    EXPECT_TRUE(victim.Kept());

    CopyImages();
    ASSERT_EQ(testsupport::AsAccount([] {
                  if (rename("/volume1/dravb@ckup", "/volume1/moved") != 0 ||
                      mkdir("/tmp/theirs", 0755) != 0)
                      return 1;
                  const int fd = open("/tmp/theirs/zImage", O_WRONLY | O_CREAT | O_EXCL, 0644);
                  if (fd < 0 || write(fd, "their kernel", 12) != 12 || close(fd) != 0) return 2;
                  return symlink("/tmp/theirs", "/volume1/dravb@ckup") == 0 ? 0 : 3;
              }),
              0);
    EXPECT_EQ(UPDTRestoreImages("/volume1"), -1);
    EXPECT_EQ(ReadFile("/tmp/bootmnt/zImage"), "new zImage");
    EXPECT_TRUE(victim.Kept());
}

// The boot backup lies in a volume, where a share user could put a link on its
// way: its removal goes through the walk and leaves where a link leads alone.
TEST(BootBackupRemoval, NeverRemovesThroughALink) {
    testsupport::MakeDirs("/volume1/dravb@ckup/vender");
    WriteFile("/volume1/dravb@ckup/zImage", "kernel");
    UPDT_RUN run{};
    snprintf(run.szVolume, sizeof(run.szVolume), "%s", "/volume1");
    EXPECT_EQ(0, UPDTRoadRemoveBackup(&run));
    EXPECT_FALSE(testsupport::Exists("/volume1/dravb@ckup"));
    EXPECT_EQ(0, UPDTRoadRemoveBackup(&run)) << "nothing there is no failure";

    testsupport::MakeDirs("/outside/dravb@ckup");
    WriteFile("/outside/dravb@ckup/keep", "keep");
    testsupport::PlantLink("/outside", "/volume1/share");
    snprintf(run.szVolume, sizeof(run.szVolume), "%s", "/volume1/share");
    EXPECT_EQ(-1, UPDTRoadRemoveBackup(&run));
    EXPECT_EQ("keep", ReadFile("/outside/dravb@ckup/keep"));
}
