// Progress of a dd run on a disk, from the status file of the live run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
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

// /tmp is every account's: what an account planted at a run's name (the name
// of a live process, of one that is gone, or of init, which always lives and
// sorts first) is no run of root's. It is never read, followed or removed, and
// hides no run of root's beside it from the status or from its end.
TEST(DiskDDStatus, APlantedProgressFileIsNoRunOfRoots) {
    const std::string names[] = {"/tmp/dravdd.sda.1", "/tmp/dravdd.sda.1000001",
                                 "/tmp/dravdd.sda." + std::to_string(getpid())};
    for (const bool rootsRun : {false, true}) {
        for (const testsupport::Plant plant : testsupport::kPlants) {
            SCOPED_TRACE(std::string(testsupport::NameOf(plant)) +
                         (rootsRun ? ", beside root's run" : ", alone"));
            std::optional<testsupport::RunningChild> run;
            std::string roots;
            if (rootsRun) {
                run.emplace([] {
                    return testsupport::Exec({"/bin/dd", "if=/dev/zero", "of=/dev/null"});
                });
                const std::string comm = "/proc/" + std::to_string(run->Pid()) + "/comm";
                ASSERT_TRUE(
                    testsupport::WaitUntil([&] { return testsupport::ReadFile(comm) == "dd\n"; }));
                roots = "/tmp/dravdd.sda." + std::to_string(run->Pid());
                WriteFile(roots, "3145728/10485760\n", 0644);
            }
            const testsupport::Victim victim;
            for (const std::string &name : names) testsupport::PlantAt(plant, name, victim.Path());

            uint64_t done = 7, total = 7;
            EXPECT_EQ(DRAVDiskDDStatusGet("/dev/sda", &done, &total), 0);
            EXPECT_EQ(done, rootsRun ? 3u : 7u);
            EXPECT_EQ(total, rootsRun ? 10u : 7u);
            EXPECT_EQ(DRAVDiskDDKill("sda"), 0);
            if (run) {
                ASSERT_TRUE(testsupport::WaitUntil([&] { return run->Ended(); }))
                    << "root's run ended";
                EXPECT_EQ(run->Wait(), 128 + SIGKILL);
            }
            // Nothing outside changed, and each entry is the account's still.
            victim.ExpectKept();
            for (const std::string &name : names) {
                struct stat st;
                EXPECT_EQ(lstat(name.c_str(), &st), 0) << "an account's entry stays: " << name;
                if (plant == testsupport::Plant::kHardLink) continue;
                EXPECT_EQ(testsupport::AsAccount([&] {
                              std::error_code ec;
                              return std::filesystem::remove_all(name, ec) > 0 && !ec ? 0 : 1;
                          }),
                          0)
                    << "the account still removes its own entry: " << name;
            }
            for (const std::string &name : names) std::filesystem::remove_all(name);
            if (!roots.empty()) (void)unlink(roots.c_str());
        }
    }
}
