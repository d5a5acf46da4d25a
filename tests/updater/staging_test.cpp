// Staging of the system archive with the real xz and tar: the choice between
// decompressing and moving, the patch without an archive, the group-install tools.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/appliance.h"
#include "support/child.h"
#include "support/dir_state.h"
#include "support/failing_listing.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "support/update_fixture.h"
#include "updater/staging/staging.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const std::string kPatch = "/tmp/patch";

}  // namespace

// SetUp builds a small system archive and a patch around it, and Stage runs the staging on them.
// Moved packages are gone from the patch, so the tests that loop over cases call SetUp again for
// each one and unmount the volume after it.
class Staging : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::Appliance().Volume("/volume1", 16);
        WriteFile("/tmp/root/sbin/lvm", "lvm tool");
        WriteFile("/tmp/root/usr/drav/bin/spacetool", "space tool");
        // In the archive but not among the group-install tools, so a test can tell that not
        // everything is taken out.
        WriteFile("/tmp/root/etc/release", "new");
        WriteFile("/tmp/root/lib/modules/dm-mod.ko", "module");
        // With -C the names in the archive are relative, such as sbin/lvm, so they can be unpacked
        // below another root.
        ASSERT_EQ(testsupport::RunChild({"/bin/tar", "-cf", "/tmp/sys.tar", "-C", "/tmp/root",
                                         "sbin", "usr", "etc", "lib"})
                      .status,
                  0);
        // -k keeps the plain tar, which the tests compare with the unpacked result; -f overwrites
        // the .xz of an earlier SetUp.
        ASSERT_EQ(testsupport::RunChild({"/usr/bin/xz", "-k", "-f", "/tmp/sys.tar"}).status, 0);
        // The name ends in .tgz, but the content is xz.
        WriteFile(kPatch + "/hda1.tgz", ReadFile("/tmp/sys.tar.xz"));
        WriteFile(kPatch + "/packages/a.spk", "pkg");
        WriteFile(kPatch + "/indexdb.tgz", "idx");
    }
    int Stage(UPDT_STAGING_SIZES sizes, int decompress) {
        return UPDTStagePatch(kPatch.c_str(), "/volume1", &sizes, decompress);
    }
};

TEST_F(Staging, DecompressesWithRoomOrWhenToldElseMoves) {
    // The three sizes of the no-room case add up to 8100, and the need it logs, 18340 KB, is 10240
    // more. The -x case gives a far larger first size and still unpacks, because decompress is 1.
    struct Case {
        const char *name;
        UPDT_STAGING_SIZES sizes;
        int decompress = 0;
        bool unpacked = false;
        const char *logPattern;
    } cases[] = {
        {.name = "room",
         .sizes = {100, 10, 10},
         .unpacked = true,
         .logPattern = "updater:[0-9]+ Decompress hda1.tgz to DravUpgrade.tar"},
        {.name = "-x without room",
         .sizes = {100000, 0, 0},
         .decompress = 1,
         .unpacked = true,
         .logPattern = ".*Decompress hda1.tgz to DravUpgrade.tar"},
        {.name = "no room",
         .sizes = {100, 0, 8000},
         .logPattern = "updater:[0-9]+ Require 18340 KB > free space [0-9]+ KB"},
        {.name = "no sizes", .sizes = {0, 0, 0}, .logPattern = "updater:[0-9]+ Bad parameters 0"},
    };
    for (const auto &c : cases) {
        SetUp();
        testsupport::LogCapture log;
        EXPECT_EQ(Stage(c.sizes, c.decompress), 0) << c.name;
        EXPECT_TRUE(log.Has(c.logPattern)) << c.name;
        // Exactly one of the two names may exist: the .tar when unpacked, the .tar.gz when the
        // archive was only moved.
        EXPECT_EQ(Exists("/volume1/DravUpgrade.tar"), c.unpacked) << c.name;
        EXPECT_EQ(Exists("/volume1/DravUpgrade.tar.gz"), !c.unpacked) << c.name;
        if (c.unpacked) {
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both archives on a
            // mismatch.
            EXPECT_TRUE(ReadFile("/volume1/DravUpgrade.tar") == ReadFile("/tmp/sys.tar"));
        }
        // Packages, index and progress come out the same whichever way the archive went, even with
        // the sizes all zero.
        EXPECT_EQ(ReadFile("/volume1/DravUpgradePackages/a.spk"), "pkg");
        EXPECT_EQ(ReadFile("/volume1/DravUpgradeIndexdb.tgz"), "idx");
        EXPECT_EQ(testsupport::Progress(), "C:70");
        ASSERT_EQ(umount("/volume1"), 0);
    }
}

// Whatever umask the updater has, the archive is no one else's to write.
TEST_F(Staging, TheDecompressedArchiveIsWritableByItsOwnerOnly) {
    // A umask of 0 masks nothing, so the mode seen is the one that staging itself asks for. The
    // umask is process-wide and is therefore put back right after the call.
    mode_t saved = umask(0);
    int rc = Stage({100, 10, 10}, 0);
    umask(saved);
    EXPECT_EQ(rc, 0);
    // 07777 takes in the set-id and sticky bits, which must be clear too.
    EXPECT_EQ(testsupport::ModeOf("/volume1/DravUpgrade.tar") & 07777, 0644u);
}

TEST_F(Staging, APatchWithoutTheArchiveMovesOnlyPackagesAndIndex) {
    ASSERT_EQ(unlink((kPatch + "/hda1.tgz").c_str()), 0);
    EXPECT_EQ(Stage({100, 10, 10}, 0), 0);
    // Neither form of the archive may appear, and its absence is no failure: Stage still returns
    // 0.
    EXPECT_FALSE(Exists("/volume1/DravUpgrade.tar"));
    EXPECT_FALSE(Exists("/volume1/DravUpgrade.tar.gz"));
    EXPECT_TRUE(Exists("/volume1/DravUpgradePackages/a.spk"));
    EXPECT_TRUE(Exists("/volume1/DravUpgradeIndexdb.tgz"));
}

// Two updates before a restart: the second one's packages take the place of
// the first one's, never a place inside them; a link there is removed, not
// followed.
TEST_F(Staging, TheNewPackagesReplaceAnEarlierUpdates) {
    WriteFile("/volume1/DravUpgradePackages/old.spk", "old");
    EXPECT_EQ(Stage({100, 10, 10}, 0), 0);
    // The exact list shows both that old.spk is gone and that the new folder was not put inside
    // the old one.
    EXPECT_EQ(testsupport::DirNames("/volume1/DravUpgradePackages"),
              std::vector<std::string>{"a.spk"});
    EXPECT_EQ(ReadFile("/volume1/DravUpgradePackages/a.spk"), "pkg");

    // The first staging moved the packages out of the patch, so the second finds b.spk alone.
    WriteFile(kPatch + "/packages/b.spk", "pkg b");
    WriteFile("/tmp/elsewhere/kept", "kept");
    ASSERT_EQ(testsupport::RunChild({"/bin/rm", "-rf", "/volume1/DravUpgradePackages"}).status, 0);
    ASSERT_EQ(symlink("/tmp/elsewhere", "/volume1/DravUpgradePackages"), 0);
    EXPECT_EQ(Stage({100, 10, 10}, 0), 0);
    EXPECT_EQ(testsupport::DirNames("/volume1/DravUpgradePackages"),
              std::vector<std::string>{"b.spk"});
    // Clearing the old name must remove the link itself, not what lies behind it.
    EXPECT_EQ(ReadFile("/tmp/elsewhere/kept"), "kept");
}

TEST_F(Staging, AGroupInstallTakesItsToolsFromTheNewSystem) {
    // The presence of this file asks for the tools; it is empty.
    WriteFile("/tmp/lock.grinst", "");
    testsupport::LogCapture log;
    EXPECT_EQ(Stage({100, 10, 10}, 0), 0);
    EXPECT_TRUE(log.Has("updater:[0-9]+ Get tools for group install"));
    EXPECT_EQ(ReadFile("/volume1/sbin/lvm"), "lvm tool");
    EXPECT_EQ(ReadFile("/volume1/usr/drav/bin/spacetool"), "space tool");
    EXPECT_EQ(ReadFile("/volume1/lib/modules/dm-mod.ko"), "module");
    EXPECT_FALSE(Exists("/volume1/etc/release"));
}

// Every place below a volume is others' to write: the decompressor's output,
// the folders the group install's tools go to and the marker that asks for
// them may hold what another account planted first. Root's staging writes
// nothing through it and honours no marker of another's.
TEST_F(Staging, NothingPlantedOnTheVolumeOrInTmpTakesTheStagingElsewhere) {
    // A link at sbin or usr, or one in another's sbin, makes staging return -1, while a link at
    // lib leaves the result 0. With the link at usr lvm is still staged, as it comes before the
    // tool below usr. Without a marker of root's own the archive is staged and the tools are not.
    struct Case {
        const char *what;
        const char *link = nullptr;  // planted to /tmp/outside (or its victim)
        bool toVictim = false;
        bool marker = true;                  // root's own /tmp/lock.grinst
        const char *othersMarker = nullptr;  // planted at /tmp/lock.grinst instead
        int result = 0;
        bool lvmStaged = true;  // the first tool, and the others when the result is 0
    } cases[] = {
        {.what = "a link at the archive's name",
         .link = "/volume1/DravUpgrade.tar",
         .toVictim = true,
         .marker = false,
         .lvmStaged = false},
        {.what = "a link at sbin", .link = "/volume1/sbin", .result = -1, .lvmStaged = false},
        {.what = "a link at usr", .link = "/volume1/usr", .result = -1},
        {.what = "a link at lib", .link = "/volume1/lib"},
        {.what = "another's folder at sbin, a link at the tool's name in it",
         .link = "/volume1/sbin/lvm",
         .toVictim = true,
         .result = -1,
         .lvmStaged = false},
        {.what = "another's marker", .marker = false, .othersMarker = "file", .lvmStaged = false},
        {.what = "another's link as the marker",
         .marker = false,
         .othersMarker = "link",
         .lvmStaged = false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        testsupport::MakeDirs("/tmp/outside");
        const testsupport::Victim victim("/tmp/outside/victim");
        (void)unlink("/tmp/lock.grinst");
        if (c.marker) WriteFile("/tmp/lock.grinst", "");
        ASSERT_EQ(chmod("/volume1", 0777), 0);
        if (c.link != nullptr) {
            const std::string link = c.link;
            const std::string target = c.toVictim ? victim.Path() : "/tmp/outside";
            ASSERT_EQ(testsupport::AsAccount([&] {
                          // For /volume1/sbin/lvm the parent is /volume1/sbin, which the other
                          // account makes first and so owns; for /volume1/sbin the parent is the
                          // volume and only the link is made. The results 1 and 2 tell which call
                          // failed.
                          const std::string dir = link.substr(0, link.rfind('/'));
                          if (dir != "/volume1" && mkdir(dir.c_str(), 0777) != 0) return 1;
                          return symlink(target.c_str(), link.c_str()) == 0 ? 0 : 2;
                      }),
                      0);
        }
        if (c.othersMarker != nullptr) {
            const bool asLink = std::string(c.othersMarker) == "link";
            ASSERT_EQ(testsupport::AsAccount([&] {
                          if (asLink)
                              return symlink(victim.Path().c_str(), "/tmp/lock.grinst") == 0 ? 0
                                                                                             : 1;
                          return creat("/tmp/lock.grinst", 0644) >= 0 ? 0 : 1;
                      }),
                      0);
        }

        EXPECT_EQ(Stage({100, 10, 10}, 0), c.result);
        EXPECT_TRUE(victim.Kept());
        // The victim shows that no existing file was written through a link, the listing that no
        // new one was made beyond it.
        EXPECT_EQ(testsupport::ListTree("/tmp/outside"), std::vector<std::string>{"victim"});
        if (c.result == 0) {
            EXPECT_TRUE(ReadFile("/volume1/DravUpgrade.tar") == ReadFile("/tmp/sys.tar"));
            EXPECT_EQ(testsupport::LinkOf("/volume1/DravUpgrade.tar"), "(none)");
        }
        // Exists alone could be satisfied by the planted link, which leads to the existing victim,
        // so the tool must also not be a link.
        EXPECT_EQ(
            Exists("/volume1/sbin/lvm") && testsupport::LinkOf("/volume1/sbin/lvm") == "(none)",
            c.lvmStaged);
        if (c.lvmStaged) {
            EXPECT_EQ(ReadFile("/volume1/sbin/lvm"), "lvm tool");
        }
        if (c.lvmStaged && c.result == 0) {
            EXPECT_EQ(ReadFile("/volume1/usr/drav/bin/spacetool"), "space tool");
        }
        // This must be gone after a failed staging too.
        EXPECT_FALSE(Exists("/volume1/.DravUpgradeTools"));
        (void)unlink("/tmp/lock.grinst");
        ASSERT_EQ(umount("/volume1"), 0);
        ASSERT_EQ(testsupport::RunChild({"/bin/rm", "-rf", "/tmp/outside"}).status, 0);
    }
}

TEST_F(Staging, TheSystemPatchFileList) {
    char names[1024];
    int count = 0;
    // The names lie in slots of 64 bytes, so ten take 640 of the 1024 and the last starts at 576.
    ASSERT_EQ(DRAVSystemPatchFileGet(names, sizeof(names), &count), 0);
    EXPECT_EQ(count, 10);
    EXPECT_STREQ(names, "zImage");
    EXPECT_STREQ(names + 5 * 64, "bios.ROM");
    EXPECT_STREQ(names + 9 * 64, "amifldrv_mod64.o");
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVSystemPatchFileGet(nullptr, 0, &count), -1);
    EXPECT_TRUE(log.Has("updater:[0-9]+ parameter cannot be NULL"));
}

// The packages moved to the volume across file systems (a copy, then the
// source removed) stay whole in the patch when the copy cannot take all of
// them: a listing that fails part way, a folder bound inside.
TEST_F(Staging, PackagesTheCopyCannotTakeWholeStayInThePatch) {
    WriteFile("/tmp/outside/kept", "outside");
    for (const testsupport::UncopyableCase &c : testsupport::kUncopyable) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (int i = 0; i < 6; ++i)
            WriteFile(kPatch + "/packages/six/p" + std::to_string(i) + ".spk", "pkg");
        testsupport::MakeDirs(kPatch + "/packages/bound");
        // Taken before the bind mount and compared after it is undone, so that the tree holds only
        // the patch's own files.
        const std::vector<std::string> before = testsupport::ListTree(kPatch + "/packages");
        if (c.bindFolder) {
            ASSERT_EQ(mount("/tmp/outside", (kPatch + "/packages/bound").c_str(), nullptr, MS_BIND,
                            nullptr),
                      0);
        }
        testsupport::LogCapture log;
        {
            // Lives only for the Stage call: ListTree below must be able to read the same folder.
            std::unique_ptr<testsupport::FailingListing> failing;
            if (c.failListing)
                failing = std::make_unique<testsupport::FailingListing>(kPatch + "/packages/six");
            // Packages that could not be moved are logged and do not change the result, which
            // stays 0.
            EXPECT_EQ(Stage({100, 10, 10}, 0), 0);
        }
        if (c.bindFolder) {
            ASSERT_EQ(umount((kPatch + "/packages/bound").c_str()), 0);
        }
        EXPECT_TRUE(log.Has("updater:[0-9]+ mv packages to /volume1/DravUpgradePackages fail\\."));
        EXPECT_EQ(testsupport::ListTree(kPatch + "/packages"), before);
        // Removing the source through the bound folder would have deleted this file.
        EXPECT_EQ(testsupport::ListTree("/tmp/outside"), std::vector<std::string>{"kept"});
        ASSERT_EQ(umount("/volume1"), 0);
    }
}
