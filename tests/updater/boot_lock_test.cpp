// The boot-partition lock on a real ext2 image as "/dev/dravboot2": the
// semaphore, the install flag and the mount.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "support/update_fixture.h"
#include "updater/boot/boot.h"

namespace {

bool Mounted() {
    std::ifstream in("/proc/self/mounts");
    for (std::string line; std::getline(in, line);)
        if (line.find(" /tmp/bootmnt ") != std::string::npos) return true;
    return false;
}

}  // namespace

class BootLock : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::KernelFlags();
        boot_ = std::make_unique<testsupport::BootPartition>(8);
        if (!boot_->Ok()) GTEST_SKIP() << boot_->Reason();
    }
    std::unique_ptr<testsupport::BootPartition> boot_;
};

TEST_F(BootLock, TakesAndReleasesAllThree) {
    EXPECT_EQ(testsupport::BootSemaphoreValue(), -1) << "a fresh system has no semaphore";
    EXPECT_EQ(DRAVBootPartUnlock(), 0);
    EXPECT_EQ(testsupport::BootSemaphoreValue(), 0) << "created free, then taken";
    EXPECT_EQ(testsupport::InstallFlag(), "1");
    EXPECT_TRUE(Mounted());
    testsupport::WriteFile("/tmp/bootmnt/zImage", "kernel");
    EXPECT_EQ(DRAVBootPartLock(), 0);
    EXPECT_FALSE(Mounted());
    EXPECT_EQ(testsupport::BootSemaphoreValue(), 1);
    EXPECT_EQ(testsupport::InstallFlag(), "0");
    EXPECT_EQ(boot_->Files().at("zImage"), "kernel");
    EXPECT_EQ(DRAVBootPartLock(), 0) << "also when nothing is mounted";
    EXPECT_EQ(testsupport::BootSemaphoreValue(), 1) << "and it never frees more than it took";
}

// /tmp/bootmnt in /tmp, which every account can write: whatever an account put
// at the name first is taken away, the partition is mounted on a folder of
// root's own and never over where a link leads, and the unmount unmounts
// nothing else.
TEST_F(BootLock, MountsOnlyOnAFolderOfRootsOwn) {
    const testsupport::Victim victim;
    testsupport::MakeDirs("/tmp/aimed");
    testsupport::WriteFile("/tmp/aimed/kept", "kept");
    const auto mountedAt = [](const std::string &dir) {
        std::ifstream in("/proc/self/mounts");
        for (std::string line; std::getline(in, line);)
            if (line.find(" " + dir + " ") != std::string::npos) return true;
        return false;
    };
    using testsupport::Plant;
    for (Plant plant :
         {Plant::kLink, Plant::kDanglingLink, Plant::kFifo, Plant::kDir, Plant::kFile}) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        std::filesystem::remove_all("/tmp/bootmnt");
        // The link leads to a folder, where a mount would hide what it holds.
        testsupport::PlantAt(plant, "/tmp/bootmnt",
                             plant == Plant::kLink ? "/tmp/aimed" : victim.Path());
        EXPECT_EQ(DRAVBootPartUnlock(), 0);
        EXPECT_TRUE(Mounted());
        EXPECT_FALSE(mountedAt("/tmp/aimed"));
        EXPECT_EQ(testsupport::ReadFile("/tmp/aimed/kept"), "kept");
        EXPECT_EQ(DRAVBootPartLock(), 0);
        EXPECT_FALSE(Mounted());
        struct stat st;
        ASSERT_EQ(lstat("/tmp/bootmnt", &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 022, 0u);
        victim.ExpectKept();
    }
    // A link put there later is never what the lock's end unmounts.
    ASSERT_EQ(mount("tmpfs", "/tmp/aimed", "tmpfs", 0, nullptr), 0);
    std::filesystem::remove_all("/tmp/bootmnt");
    testsupport::PlantAt(Plant::kLink, "/tmp/bootmnt", "/tmp/aimed");
    EXPECT_EQ(DRAVBootPartLock(), 0);
    EXPECT_TRUE(mountedAt("/tmp/aimed"));
    (void)umount("/tmp/aimed");
}

TEST_F(BootLock, AlreadyMountedFailsSilentlyAndGivesEverythingBack) {
    testsupport::MakeDirs("/tmp/bootmnt");
    ASSERT_EQ(mount("/dev/dravboot2", "/tmp/bootmnt", "ext2", 0, nullptr), 0);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVBootPartUnlock(), -1);
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_EQ(testsupport::BootSemaphoreValue(), 1);
    EXPECT_EQ(testsupport::InstallFlag(), "0");
    (void)umount("/tmp/bootmnt");
}

TEST_F(BootLock, NoDeviceIsAFailureWithItsLogLine) {
    ASSERT_EQ(unlink("/dev/dravboot2"), 0);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVBootPartMountSet(nullptr, 1), -1);
    EXPECT_TRUE(
        log.Has("boot_lock\\([0-9]+\\): failed to mount boot device /dev/dravboot2 "
                "/tmp/bootmnt \\(errno:[0-9]+\\)"))
        << (log.Texts().empty() ? "" : log.Texts().back());
    EXPECT_EQ(testsupport::BootSemaphoreValue(), 1);
}

TEST_F(BootLock, WithoutTheInstallFlagItStillMountsAndFreesTheSemaphoreOnce) {
    ASSERT_EQ(unlink("/proc/sys/kernel/drav_install_flag"), 0);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVBootPartUnlock(), 0);
    EXPECT_TRUE(
        log.Has("boot_lock\\([0-9]+\\): failed to open "
                "/proc/sys/kernel/drav_install_flag"));
    EXPECT_EQ(testsupport::BootSemaphoreValue(), 1) << "given back at once";
    EXPECT_TRUE(Mounted());
    EXPECT_EQ(DRAVBootPartLock(), 0);
    EXPECT_EQ(testsupport::BootSemaphoreValue(), 1) << "not above 1";
}

TEST_F(BootLock, AKilledHolderDoesNotKeepTheSemaphore) {
    EXPECT_EQ(testsupport::InChild([] {
                  if (DRAVBootPartUnlock() != 0) return 1;
                  kill(getpid(), SIGKILL);
                  return 2;
              }),
              128 + SIGKILL);
    EXPECT_EQ(testsupport::BootSemaphoreValue(), 1);
    (void)umount("/tmp/bootmnt");
}

// A boot set that this program may not use (another program made it for its
// owner only): the id is not known, and the get says so.
TEST(BootSem, AnExistingSetThatCannotBeGotIsAFailure) {
    ASSERT_GE(semget(0x16550646, 1, IPC_CREAT | IPC_EXCL | 0600), 0);
    int result = testsupport::InChild([] {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) return 9;
        int id = 42;
        int got = DRAVBootSemGet(&id);
        return got * 2 + (id == 42 ? 0 : 1);
    });
    EXPECT_EQ(result, 0) << "0 and the id untouched";
    EXPECT_EQ(DRAVBootSemGet(&result), 1) << "the owner gets it";
}
