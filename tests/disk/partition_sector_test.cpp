// One partition as the partitioning tool lists it, and one raw sector.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "drav_disk.h"
#include <gtest/gtest.h>
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"

namespace {

// The appliance's sfdisk lists one partition per -N; the stand-in answers
// from a file per partition number and device.
void Sfdisk() {
    testsupport::Appliance().StandIn(
        "/sbin/sfdisk",
        "dev=\"$4\"; n=\"${3#-N}\"; f=\"/tmp/sfdisk/$(basename \"$dev\")$n\"\n"
        "echo 'error output' >&2\n"
        "[ -f \"$f\" ] && cat \"$f\"\n"
        "exit 0");
}

}  // namespace

TEST(Partition, ConfigsReadTheFirstLineOfTheTool) {
    Sfdisk();
    testsupport::WriteFile("/tmp/sfdisk/hda1",
                           "/dev/hda1   63  4980087 fd  Linux raid\nsecond 1 2 3 x\n");
    testsupport::WriteFile("/tmp/sfdisk/hda2", "/dev/hda2\t4980150\t1044225\t82 swap\n");
    testsupport::WriteFile("/tmp/sfdisk/hda3", "/dev/hda3 5 6\n");
    testsupport::WriteFile("/tmp/sfdisk/hda4", "/dev/hda4 5 6 83\n");
    struct {
        int n;
        long long size;
        unsigned long long start;
        int type;
    } const rows[] = {
        {1, 4980087, 63, 0xFD}, {2, 1044225, 4980150, 0x82}, {3, -1, 0, 0},  // three fields
        {4, -1, 0, 0},  // nothing behind the type
        {5, -1, 0, 0},  // no output
    };
    for (const auto &row : rows) {
        unsigned long long start = 0;
        int type = 0;
        EXPECT_EQ(RCPartitionConfigs(row.n, "/dev/hda", &start, &type), row.size) << row.n;
        if (row.size < 0) continue;
        EXPECT_EQ(start, row.start);
        EXPECT_EQ(type, row.type);
    }
    EXPECT_EQ(RCPartitionConfigs(0, "hda", nullptr, nullptr), -1);
    EXPECT_EQ(RCPartitionConfigs(1, nullptr, nullptr, nullptr), -1);
    auto calls = testsupport::Appliance::Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"/sbin/sfdisk", "-l", "-uS", "-N1", "/dev/hda"}));
}

TEST(Partition, ADiskNameReachesTheToolAsOneArgument) {
    Sfdisk();
    const std::string hostile = "hda; touch owned";
    EXPECT_EQ(RCPartitionConfigs(1, hostile.c_str(), nullptr, nullptr), -1);
    auto calls = testsupport::Appliance::Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].back(), "/dev/" + hostile);
    // A name that would lead out of "/dev" never reaches it.
    EXPECT_EQ(RCPartitionConfigs(1, "hda; touch /tmp/owned", nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_FALSE(testsupport::Exists("/tmp/owned"));
    EXPECT_EQ(testsupport::Appliance::Calls().size(), 1u);
}

TEST(Sector, ReadsAnySectorOfALargeDevice) {
    // A sparse 5 GiB "device": its sector 8388609 lies beyond a 32-bit offset.
    const uint32_t far = 8388609;
    int fd = open("/dev/bigdisk", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
    ASSERT_EQ(pwrite(fd, "far", 3, static_cast<off_t>(far) * 512), 3);
    ASSERT_EQ(pwrite(fd, "near", 4, 128 * 512), 4);
    close(fd);
    unsigned char buf[512];
    ASSERT_EQ(DRAVReadOneSectorFromDev("bigdisk", far, buf), 0);
    EXPECT_EQ(memcmp(buf, "far", 3), 0);
    ASSERT_EQ(DRAVReadOneSectorFromDev("/dev/bigdisk", 128, buf), 0);
    EXPECT_EQ(memcmp(buf, "near", 4), 0);

    testsupport::LogCapture log;
    EXPECT_EQ(DRAVReadOneSectorFromDev("nosuchdisk", 0, buf), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
    EXPECT_TRUE(
        log.Has("DRAVReadOneSectorFromDev\\([0-9]+\\): failed to open device "
                "\\[/dev/nosuchdisk\\] \\(errno = 2\\)"));
    testsupport::WriteFile("/dev/shortdisk", std::string(700, 'x'));
    EXPECT_EQ(DRAVReadOneSectorFromDev("shortdisk", 1, buf), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x6C00);
    EXPECT_EQ(DRAVReadOneSectorFromDev(nullptr, 0, buf), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}
