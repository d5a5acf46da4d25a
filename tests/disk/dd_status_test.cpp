// Progress of a dd run on a disk, from the status file of the live run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "drav_disk.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/planted.h"
#include "support/wait.h"

using testsupport::Exists;
using testsupport::WriteFile;

TEST(DiskDDStatus, LiveRunAnswersAndDeadRunsAreRemoved) {
    const std::string me = std::to_string(getpid());
    uint64_t done = 7, total = 7;
    // No run: success, outputs untouched.
    EXPECT_EQ(DRAVDiskDDStatusGet("/dev/sda", &done, &total), 0);
    EXPECT_EQ(done, 7u);
    EXPECT_EQ(total, 7u);

    // The first file in name order belongs to a run that is gone (no such
    // process in the sandbox, whose own pids are small).
    WriteFile("/tmp/dravdd.sda.1000000", "1/2\n");
    WriteFile("/tmp/dravdd.sda." + me, "3145728/10485760\n");
    WriteFile("/tmp/dravdd.sdab.999997", "1/2\n");
    EXPECT_EQ(DRAVDiskDDStatusGet("/dev/sda", &done, &total), 0);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(total, 10u);
    EXPECT_FALSE(Exists("/tmp/dravdd.sda.1000000"));
    EXPECT_TRUE(Exists("/tmp/dravdd.sdab.999997"));  // another disk's file

    WriteFile("/tmp/dravdd.sda." + me, "copying\n");
    EXPECT_EQ(DRAVDiskDDStatusGet("sda", &done, &total), -1);
    EXPECT_EQ(DRAVDiskDDStatusGet(nullptr, &done, &total), -1);
    EXPECT_EQ(DRAVDiskDDStatusGet("sda", nullptr, &total), -1);
}

// /tmp is every account's: what an account planted at a run's name is never
// read, followed or removed, whether its pid runs or not; it is no run of
// root's.
TEST(DiskDDStatus, APlantedProgressFileIsNeitherReadNorRemoved) {
    const std::string live = "/tmp/dravdd.sda." + std::to_string(getpid());
    const std::string dead = "/tmp/dravdd.sda.1000001";
    for (const testsupport::Plant plant : testsupport::kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        const testsupport::Victim victim;
        WriteFile(victim.Path(), "1048576/2097152\n", 0644);
        testsupport::PlantAt(plant, dead, victim.Path());
        testsupport::PlantAt(plant, live, victim.Path());
        uint64_t done = 7, total = 7;
        EXPECT_EQ(DRAVDiskDDStatusGet("sda", &done, &total), 0);
        EXPECT_EQ(done, 7u);
        EXPECT_EQ(total, 7u);
        EXPECT_EQ(DRAVDiskDDKill("sda"), 0);
        struct stat st;
        EXPECT_EQ(lstat(dead.c_str(), &st), 0) << "an account's entry stays";
        std::filesystem::remove_all(live);
        std::filesystem::remove_all(dead);
    }
}

// An account's entry that sorts before root's live run and names init, which
// always lives, hides neither the run's progress nor the run from its end.
TEST(DiskDDStatus, APlantedFileBesideRootsRunHidesNothing) {
    const std::string planted = "/tmp/dravdd.sda.1";
    for (const testsupport::Plant plant : testsupport::kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        testsupport::RunningChild run([] {
            return testsupport::Exec({"/bin/dd", "if=/dev/zero", "of=/dev/null"});
        });
        const std::string comm = "/proc/" + std::to_string(run.Pid()) + "/comm";
        ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::ReadFile(comm) == "dd\n"; }));
        const std::string roots = "/tmp/dravdd.sda." + std::to_string(run.Pid());
        WriteFile(roots, "3145728/10485760\n", 0644);
        const testsupport::Victim victim;
        testsupport::PlantAt(plant, planted, victim.Path());

        uint64_t done = 7, total = 7;
        EXPECT_EQ(DRAVDiskDDStatusGet("/dev/sda", &done, &total), 0);
        EXPECT_EQ(done, 3u);
        EXPECT_EQ(total, 10u);
        EXPECT_EQ(DRAVDiskDDKill("sda"), 0);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return run.Ended(); })) << "root's run ended";
        EXPECT_EQ(run.Wait(), 128 + SIGKILL);
        // Nothing outside changed, and the account's entry is its own still.
        victim.ExpectKept();
        struct stat st;
        EXPECT_EQ(lstat(planted.c_str(), &st), 0) << "an account's entry stays";
        if (plant != testsupport::Plant::kHardLink) {
            EXPECT_EQ(testsupport::AsAccount([&] {
                          std::error_code ec;
                          return std::filesystem::remove_all(planted, ec) > 0 && !ec ? 0 : 1;
                      }),
                      0)
                << "the account still removes its own entry";
        }
        std::filesystem::remove_all(planted);
        (void)unlink(roots.c_str());
    }
}
