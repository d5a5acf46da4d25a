// The progress file, the update log and its 10000-byte rule.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>
#include <regex>

#include "support/dir_state.h"
#include "support/files.h"
#include "support/lock_holder.h"
#include "support/mounts.h"
#include "support/planted.h"
#include "support/update_fixture.h"
#include "support/wait.h"
#include "updater/updater.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(Progress, EachLineOverTheStartNeverGrowingPastOneLine) {
    struct Step {
        char stage;
        int value;
        const char *file;  // the whole file after the write
    } steps[] = {
        {'A', 0, "A:0:      "},           {'A', 100, "A:100:      "},
        {'P', 0, "P:0:        "},  // two blanks left over from the longer line
        {'P', -21, "P:-21:      "},       {'C', -2147483647, "C:-2147483647:      "},
        {'R', 0, "R:0:      647:      "},  // readers stop at the second colon
    };
    for (const auto &s : steps) {
        EXPECT_EQ(UPDTProgressSet(s.stage, s.value), 0);
        EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), s.file) << s.stage << s.value;
    }
}

TEST(Progress, StatusFileResults) {
    EXPECT_EQ(UPDTStatusFileWrite("/tmp/no/such/dir/f", "x", 1), -1);
    // Only a regular file is a status file.
    EXPECT_EQ(UPDTStatusFileWrite("/dev/full", "x", 0), -1);
    WriteFile("/tmp/status", "0123456789");
    EXPECT_EQ(UPDTStatusFileWrite("/tmp/status", "ab", 0), 0);
    EXPECT_EQ(ReadFile("/tmp/status"), "ab23456789");
    {
        SCOPED_TRACE("a full file system: the write fails");
        testsupport::Mounts mounts;
        mounts.Tmpfs("tiny", "/tmp/tiny", 1);
        WriteFile("/tmp/tiny/status", "");
        const int fill = open("/tmp/tiny/fill", O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fill, 0);
        const std::string block(4096, 'f');
        while (write(fill, block.data(), block.size()) > 0) {
        }
        close(fill);
        EXPECT_EQ(UPDTStatusFileWrite("/tmp/tiny/status", "x", 0), -3);
        EXPECT_EQ(testsupport::NamesWith("/tmp/tiny", "status."), std::vector<std::string>{})
            << "the fresh file that could not be written is gone";
        EXPECT_EQ(ReadFile("/tmp/tiny/status"), "") << "the old content stays";
    }
}

// The progress file lies in /tmp, which every account can write: whatever an
// account put at its name before the updater's first write (a link to a file
// of root's, a dangling link, a fifo, a hard link, a folder or a file of its
// own) is replaced by root's own file, which the displays can read; nothing is
// written through it, nothing made where it leads, and no write waits on it.
TEST(Progress, WhatAnAccountPlantedIsReplacedNeverWrittenThrough) {
    const testsupport::Victim victim;
    using testsupport::Plant;
    for (Plant plant : testsupport::kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        std::filesystem::remove_all(UPDT_PROGRESS_FILE);
        testsupport::PlantAt(plant, UPDT_PROGRESS_FILE, victim.Path());
        EXPECT_EQ(UPDTProgressSet('A', 0), 0);
        victim.ExpectKept();
        EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "A:0:      ");
        testsupport::ExpectRootsOwnFile(UPDT_PROGRESS_FILE);
        EXPECT_EQ(testsupport::ModeOf(UPDT_PROGRESS_FILE), 0644u);
    }
}

// Whoever holds a lock on the progress file, root or an account (every
// account can open it), holds up no write: each write is a fresh file renamed
// over the old one, whole at once for every reader. The account still reads
// each value, and a watcher of /tmp (inotify, as the displays and the tests'
// waits watch it) is woken by it.
TEST(Progress, NoLockOnTheFileHoldsUpAWrite) {
    struct Holder {
        const char *who;
        uid_t uid;
        int op;
    };
    for (const Holder &h :
         {Holder{"an account", testsupport::kAccount, LOCK_EX},
          Holder{"an account", testsupport::kAccount, LOCK_SH}, Holder{"root", 0, LOCK_EX}}) {
        SCOPED_TRACE(std::string(h.who) + (h.op == LOCK_EX ? ", exclusive" : ", shared"));
        std::filesystem::remove_all(UPDT_PROGRESS_FILE);
        ASSERT_EQ(UPDTProgressSet('A', 100), 0);
        testsupport::FileLockHolder holder(UPDT_PROGRESS_FILE, h.op, -1, h.uid);
        testsupport::RunningChild watcher([](testsupport::ChildSteps &steps) {
            if (!testsupport::BecomeAccount()) return 2;
            steps.Ready();
            return testsupport::AwaitProgress(0, "P:0") &&
                           ReadFile(UPDT_PROGRESS_FILE) == "P:0:        "
                       ? 0
                       : 1;
        });
        ASSERT_TRUE(watcher.Ready());
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(UPDTProgressSet('P', 0), 0);
        EXPECT_LT(testsupport::SecondsSince(t0), 0.5);
        EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "P:0:        ");
        testsupport::ExpectRootsOwnFile(UPDT_PROGRESS_FILE);
        EXPECT_EQ(testsupport::ModeOf(UPDT_PROGRESS_FILE), 0644u);
        EXPECT_EQ(watcher.Wait(), 0) << "the account saw the write";
        EXPECT_EQ(testsupport::NamesWith("/tmp", "update.progress."), std::vector<std::string>{})
            << "no fresh file is left beside it";
    }
}

TEST(UpdateLog, RotationAtMoreThan10000Bytes) {
    struct Case {
        size_t size;
        bool emptied;
    } cases[] = {{10000, false}, {10001, true}, {0, false}};
    for (const auto &c : cases) {
        WriteFile(UPDT_LOG_FILE, std::string(c.size, 'x'));
        UPDTLogRotate();
        EXPECT_EQ(ReadFile(UPDT_LOG_FILE).size(), c.emptied ? 0 : c.size) << c.size;
    }
    unlink(UPDT_LOG_FILE);
    UPDTLogRotate();
    EXPECT_FALSE(Exists(UPDT_LOG_FILE)) << "a missing log stays missing";
}

TEST(UpdateLog, LinesAreStampedAndWrittenAsText) {
    unlink(UPDT_LOG_FILE);
    UPDTLogWrite("Start of the update...");
    UPDTLogWrite("100% done %s");
    UPDTLogWrite(nullptr);
    auto lines = testsupport::ReadLines(UPDT_LOG_FILE);
    ASSERT_EQ(lines.size(), 2u);
    const std::string stamp = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\t";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(stamp + "Start of the update\\.\\.\\.")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + "100% done %s"))) << lines[1];
}
