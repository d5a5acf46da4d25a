// Verification of a directory against its checksum file, with the platform's
// checksum tool as a stand-in that takes "-o 3".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/child.h"
#include "support/files.h"
#include "support/planted.h"
#include "support/update_fixture.h"
#include "updater/checksum/checksum.h"

namespace {

const std::string kDir = "/tmp/ck";

std::string Summary(long size, long sample, long sum) {
    return "#  Dravcksum " + std::to_string(size) + " " + std::to_string(sample) + " " +
           std::to_string(sum) + "\n";
}

}  // namespace

class Checksum : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::CksumStandIn();
        testsupport::WriteFile(kDir + "/a", testsupport::RandomBytes(1000, 1));
        testsupport::WriteFile(kDir + "/b", "abc");
        ASSERT_EQ(mkfifo((kDir + "/fifo").c_str(), 0644), 0);
        ASSERT_EQ(symlink("a", (kDir + "/link").c_str()), 0);
        a_ = testsupport::ChecksumLine(kDir, "a", 100);
        aData_ = testsupport::ReadFile(kDir + "/a");
    }
    int Verify(const std::string &content, int required = 0) {
        testsupport::WriteFile(kDir + "/checksum.drav", content);
        return DRAVChecksumVerifyEx(kDir.c_str(), required);
    }
    std::string a_, aData_;
};

TEST_F(Checksum, FilesLinesAndSummaries) {
    // "abc" sampled at 1: offset 1 + 4 runs past 3 bytes and the size is not
    // above 3, so the sample starts at 0 and covers all three bytes.
    std::string bCrc = testsupport::RunChild({testsupport::kRealCksum, kDir + "/b"}).out;
    bCrc = bCrc.substr(0, bCrc.find(' '));
    const std::string bLine = bCrc + " 3 b 4 294\n";
    const std::string fifo = "0 0 fifo 0 1824\n";
    const std::string link = "0 1 link 1 0\n";  // a link is sampled at its own size
    long aSum = std::stol(a_.substr(a_.rfind(' ') + 1));
    struct Case {
        const char *name;
        std::string content;
        int required;
        int expected;
    } cases[] = {
        {"plain lines", a_ + bLine + fifo + link, 0, 0},
        {"last line without newline", a_ + bLine.substr(0, bLine.size() - 1), 0, 0},
        // A long line is one line: blanks after its fields, past any buffer, are no line.
        {"blanks past the 511th byte",
         a_.substr(0, a_.size() - 1) + std::string(600, ' ') + "\n" + bLine, 0, 0},
        {"blank line", a_ + "\n" + bLine, 0, 0x3800},
        {"comment line", a_ + "# made by hand\n" + bLine, 0, 0x3800},
        {"summary stops the reading", a_ + Summary(1000, 1100, aSum) + "garbage\n", 1, 0},
        {"summary with a wrong total", a_ + Summary(1000, 1100, aSum + 1), 0, 0x3800},
        {"summary optional", a_, 0, 0},
        {"summary required", a_, 1, 0x3800},
        {"only a summary", Summary(0, 0, 0), 0, 0x3800},
        {"empty file", "", 0, 0x3800},
        {"missing file", "1 2 nothere 3 4\n", 0, 0x2700},
        {"wrong crc", "1" + a_, 0, 0x3800},
        {"wrong byte sum", a_.substr(0, a_.rfind(' ')) + " 1\n", 0, 0x3800},
        {"sample offset below 0",
         a_.substr(0, a_.find(" a ")) + " a 999 " + std::to_string(aSum) + "\n", 0, 0x3200},
        {"four fields", a_.substr(0, a_.rfind(' ')) + "\n", 0, 0x3800},
        {"fifo with another sum", "0 0 fifo 0 1825\n", 0, 0x3800},
    };
    for (const auto &c : cases) EXPECT_EQ(Verify(c.content, c.required), c.expected) << c.name;
}

TEST_F(Checksum, MissingDirectoryOrChecksumFile) {
    EXPECT_EQ(DRAVChecksumVerify(nullptr), 0x3100);
    EXPECT_EQ(DRAVChecksumVerify(""), 0x3100);
    EXPECT_EQ(DRAVChecksumVerify("/tmp/nowhere"), 0x0900);
    testsupport::WriteFile(kDir + "/checksum.drav", a_);
    EXPECT_EQ(DRAVChecksumVerify(kDir.c_str()), 0);
    // One that opens but cannot be read verifies nothing.
    ASSERT_EQ(unlink((kDir + "/checksum.drav").c_str()), 0);
    ASSERT_EQ(mkdir((kDir + "/checksum.drav").c_str(), 0755), 0);
    EXPECT_EQ(DRAVChecksumVerify(kDir.c_str()), 0x3800);
}

TEST_F(Checksum, SampleOfEachKindOfFile) {
    testsupport::WriteFile(kDir + "/empty", "");
    struct Case {
        const char *file;
        int value = 0;  // the sample field
        int rc = 0, offset = 0, sum = 0, size = 0;
    } cases[] = {
        {.file = "b", .value = 4, .sum = 294, .size = 3},
        {.file = "fifo", .value = 7, .offset = 51, .sum = 1824},
        {.file = "empty", .value = 9, .sum = 2767},
        {.file = "link", .value = 3, .offset = 2, .sum = 2, .size = 1},
        {.file = "/dev/null", .offset = 130, .sum = 1814},
        {.file = "a",
         .value = 1000 + 998,
         .offset = 994,
         .size = 1000},  // past the end by 2: four bytes back
        {.file = "a", .value = 999, .rc = 0x3200},
        {.file = "nothere", .rc = 0x2700},
    };
    for (const auto &c : cases) {
        std::string path = c.file[0] == '/' ? c.file : kDir + "/" + c.file;
        int offset = c.value, sum = -1, size = -1;
        EXPECT_EQ(DRAVChecksumSampleGet(path.c_str(), &offset, &sum, &size), c.rc) << c.file;
        if (c.rc != 0) continue;
        int expectedSum = c.sum;
        if (std::string(c.file) == "a")
            for (int i = 0; i < 4; ++i) expectedSum += static_cast<unsigned char>(aData_[994 + i]);
        EXPECT_EQ(offset, c.offset) << c.file;
        EXPECT_EQ(sum, expectedSum) << c.file;
        EXPECT_EQ(size, c.size) << c.file;
    }
}

// The tool's answer goes to /tmp/cksum.tmp, where any account may have put
// something at the name first: the answer lands in root's own file, never
// through a link or into a file another account can change.
TEST_F(Checksum, TheToolsAnswerNeverGoesThroughWhatAnAccountPlanted) {
    const testsupport::Victim victim;
    using testsupport::Plant;
    for (Plant plant : testsupport::kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        std::filesystem::remove_all(DRAV_CHECKSUM_WORK_FILE);
        testsupport::PlantAt(plant, DRAV_CHECKSUM_WORK_FILE, victim.Path());
        EXPECT_EQ(Verify(a_), 0);
        victim.ExpectKept();
        testsupport::ExpectRootsOwnFile(DRAV_CHECKSUM_WORK_FILE);
    }
}
