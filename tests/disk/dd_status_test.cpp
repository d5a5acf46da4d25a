// Progress of a dd run on a disk, from the status file of the live run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "drav_disk.h"
#include "support/files.h"
#include "support/planted.h"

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
// read, followed or removed, whether its pid runs or not.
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
        EXPECT_EQ(DRAVDiskDDStatusGet("sda", &done, &total), -1);
        EXPECT_EQ(done, 7u);
        EXPECT_EQ(total, 7u);
        EXPECT_EQ(DRAVDiskDDKill("sda"), -1);
        struct stat st;
        EXPECT_EQ(lstat(dead.c_str(), &st), 0) << "an account's entry stays";
        std::filesystem::remove_all(live);
        std::filesystem::remove_all(dead);
    }
}
