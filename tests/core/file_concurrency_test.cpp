// Several processes changing one file: under the named lock no update is lost, and
// a writer killed at any instant leaves the file wholly old or wholly new.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/kill_moments.h"
#include "support/wait.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// A child increments the counter under the lock of the system information
// file; its exit status.
int IncrementLoop(const char *path, int times) {
    for (int i = 0; i < times; ++i) {
        if (QLIBCFileLock(0x800 | 6, 60) != 0) return 2;
        char value[32] = {};
        int n = QLIBCFileGetKeyValue(path, "counter", value, sizeof(value), 0);
        long next = (n > 0 ? strtol(value, nullptr, 10) : 0) + 1;
        int set = QLIBCFileSetKeyValue(path, "counter", std::to_string(next).c_str(), nullptr);
        if (QLIBCFileUnlock(0x800) != 0 || set != 1) return 3;
    }
    return 0;
}

TEST(FileConcurrency, SixteenProcessesLoseNoIncrement) {
    const char *path = "/tmp/counter.conf";
    WriteFile(path, "# shared counter\ncounter=0\nother=\"kept\"\n");
    EXPECT_EQ(testsupport::InChildrenAtOnce(16, [path](int) { return IncrementLoop(path, 500); }),
              std::vector<int>(16, 0));
    EXPECT_EQ(ReadFile(path), "# shared counter\ncounter=8000\nother=\"kept\"\n");
}

// The file that holds version n: a body that stays, and the version key.
std::string Version(const std::string &body, long n) {
    return body + "version=" + std::to_string(n) + "\n";
}

TEST(FileConcurrency, KilledWriterLeavesOneWholeVersion) {
    const std::string dir = "/tmp/crash";
    const std::string path = dir + "/crash.conf";
    std::string body;
    for (int i = 0; i < 2000; ++i) body += "key" + std::to_string(i) + "=\"some value\"\n";
    WriteFile(path, Version(body, 0));
    // On a loaded machine a short delay may never let a rewrite through;
    // every twentieth round counts its delay from a rewrite that landed (waited
    // for up to 2 s).
    const std::string landed = "a rewrite landed";
    std::vector<testsupport::KillPlan> plans;
    for (int i = 0; i < 10; ++i) {
        plans.push_back({.rounds = 19, .fromMs = 0, .toMs = 4});
        plans.push_back({.rounds = 1, .fromMs = 0, .toMs = 4, .anchor = landed});
    }
    std::mt19937 rng(12345);
    long last = 0;
    testsupport::KillAtRandomMoments(
        plans, rng,
        {.start =
             [&path, &last] {
                 return testsupport::StartChild([&path, last] {
                     for (long n = last + 1;; ++n)
                         (void)QLIBCFileSetKeyValue(path.c_str(), "version",
                                                    std::to_string(n).c_str(), nullptr);
                     return 0;
                 });
             },
         .awaitAnchor =
             [&path, &last](pid_t, const std::string &) {
                 return testsupport::WaitUntil(
                     [&] {
                         char seen[32] = {};
                         return QLIBCFileGetKeyValue(path.c_str(), "version", seen, sizeof(seen),
                                                     0) > 0 &&
                                strtol(seen, nullptr, 10) > last;
                     },
                     std::chrono::milliseconds(2000));
             },
         .afterKill =
             [&](const testsupport::KilledRound &round) {
                 EXPECT_TRUE(round.killed) << "the writer ended by itself";
                 // Whole, parseable, and never older than what an earlier round left.
                 char value[32] = {};
                 if (QLIBCFileGetKeyValue(path.c_str(), "version", value, sizeof(value), 0) <= 0) {
                     ADD_FAILURE() << "no version in " << ReadFile(path).size() << " bytes";
                     return false;
                 }
                 long n = strtol(value, nullptr, 10);
                 EXPECT_EQ(ReadFile(path), Version(body, n));
                 EXPECT_GE(n, last);
                 last = n;
                 // A killed rewrite may leave its temporary file; it never takes the file's name.
                 for (const auto &name : testsupport::DirNames(dir))
                     if (name != "crash.conf") (void)unlink((dir + "/" + name).c_str());
                 return round.killed && !::testing::Test::HasFailure();
             }});
    EXPECT_GT(last, 0) << "the writers never got a version through";
}

}  // namespace
