// Several processes changing one file: under the named lock no update is lost, and
// a writer killed at any instant leaves the file wholly old or wholly new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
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
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delayUs(0, 4000);
    long last = 0;
    for (int round = 0; round < 200; ++round) {
        testsupport::RunningChild writer([&path, last] {
            for (long n = last + 1;; ++n)
                (void)QLIBCFileSetKeyValue(path.c_str(), "version", std::to_string(n).c_str(),
                                           nullptr);
            return 0;
        });
        usleep(static_cast<useconds_t>(delayUs(rng)));
        // On a loaded machine a short delay may never let a rewrite through;
        // every twentieth round waits (up to 2 s) until one has landed.
        if (round % 20 == 19)
            (void)testsupport::WaitUntil(
                [&] {
                    char seen[32] = {};
                    return QLIBCFileGetKeyValue(path.c_str(), "version", seen, sizeof(seen), 0) >
                               0 &&
                           strtol(seen, nullptr, 10) > last;
                },
                std::chrono::milliseconds(2000));
        ASSERT_EQ(writer.Kill(), 128 + SIGKILL);

        // Whole, parseable, and never older than what an earlier round left.
        char value[32] = {};
        ASSERT_GT(QLIBCFileGetKeyValue(path.c_str(), "version", value, sizeof(value), 0), 0)
            << "round " << round;
        long n = strtol(value, nullptr, 10);
        ASSERT_EQ(ReadFile(path), Version(body, n)) << "round " << round;
        ASSERT_GE(n, last) << "round " << round;
        last = n;
        // A killed rewrite may leave its temporary file; it never takes the file's name.
        for (const auto &name : testsupport::DirNames(dir))
            if (name != "crash.conf") (void)unlink((dir + "/" + name).c_str());
    }
    EXPECT_GT(last, 0) << "the writers never got a version through";
}

}  // namespace
