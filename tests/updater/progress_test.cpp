// The progress file, the update log and its 10000-byte rule.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>

#include "support/files.h"
#include "support/lock_holder.h"
#include "updater/updater.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(Progress, RewrittenInPlaceNeverGrowingPastOneLine) {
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
    EXPECT_EQ(UPDTStatusFileWrite("/dev/full", "x", 0), -3);
    WriteFile("/tmp/status", "0123456789");
    EXPECT_EQ(UPDTStatusFileWrite("/tmp/status", "ab", 0), 0);
    EXPECT_EQ(ReadFile("/tmp/status"), "ab23456789");
}

// Another process of the appliance holds the file's lock.
class LockedByOther : public ::testing::Test {
  protected:
    void Hold(int ms) {
        WriteFile(UPDT_PROGRESS_FILE, "A:10:      ");
        holder_.emplace(UPDT_PROGRESS_FILE, LOCK_EX, ms);
    }
    std::optional<testsupport::FileLockHolder> holder_;
};

TEST_F(LockedByOther, WriteGivesUpAfterItsRetriesAndLeavesTheFile) {
    Hold(5000);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(UPDTStatusFileWrite(UPDT_PROGRESS_FILE, "P:0:      ", 1), -2);
    EXPECT_EQ(UPDTStatusFileWrite(UPDT_PROGRESS_FILE, "P:0:      ", 0), -2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "A:10:      ");
}

TEST_F(LockedByOther, WriteSucceedsOnceTheLockIsFree) {
    Hold(0);
    EXPECT_EQ(holder_->Wait(), 0);
    EXPECT_EQ(UPDTProgressSet('P', 10), 0);
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "P:10:      ");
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
