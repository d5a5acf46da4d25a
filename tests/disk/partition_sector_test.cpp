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
    // The tool is called as -l -uS -N1 /dev/hda, so $3 holds the number, $4 the device, and the
    // answer comes from /tmp/sfdisk/hda1. Without such a file the script still exits with 0 and
    // prints nothing on standard output, so a missing partition looks like an empty answer, not
    // like a failed tool.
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
    // Tabs separate the fields here instead of blanks, and the type 82 is hexadecimal without a
    // prefix, so it must come back as 0x82.
    testsupport::WriteFile("/tmp/sfdisk/hda2", "/dev/hda2\t4980150\t1044225\t82 swap\n");
    testsupport::WriteFile("/tmp/sfdisk/hda3", "/dev/hda3 5 6\n");
    testsupport::WriteFile("/tmp/sfdisk/hda4", "/dev/hda4 5 6 83\n");
    // The tool prints the start before the size, while the function returns the size and hands
    // start and type back through pointers: "63 4980087 fd" becomes 4980087, 63 and 0xFD.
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
        // A refused row is judged by the return value alone; the outputs are not compared.
        if (row.size < 0) continue;
        EXPECT_EQ(start, row.start);
        EXPECT_EQ(type, row.type);
    }
    // Number 0 and a null device are refused before the tool is started, so the count of calls
    // below stays at the five rows.
    EXPECT_EQ(RCPartitionConfigs(0, "hda", nullptr, nullptr), -1);
    EXPECT_EQ(RCPartitionConfigs(1, nullptr, nullptr, nullptr), -1);
    auto calls = testsupport::Appliance::Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"/sbin/sfdisk", "-l", "-uS", "-N1", "/dev/hda"}));
}

// What another partitioning tool prints around its partitions (here the
// util-linux sfdisk's listing and dump) is never read as a partition.
TEST(Partition, ConfigsTakeOnlyPartitionLines) {
    Sfdisk();
    const std::string summary = "Disk /dev/hda: 8 GiB, 8589934592 bytes, 16777216 sectors\n";
    const std::string head = summary +
                             "Disk model: QEMU HARDDISK   \n"
                             "Units: sectors of 1 * 512 = 512 bytes\n"
                             "Sector size (logical/physical): 512 bytes / 512 bytes\n"
                             "I/O size (minimum/optimal): 512 bytes / 512 bytes\n";
    // These lines also begin with a partition name, so the name alone cannot decide. For hda1 the
    // boot flag "*" stands where the start is expected.
    const std::string dosListing = head +
                                   "Disklabel type: dos\n"
                                   "Disk identifier: 0x5d8e4a1c\n"
                                   "\n"
                                   "Device     Boot   Start      End  Sectors  Size Id Type\n"
                                   "/dev/hda1  *       2048  4982527  4980480  2.4G fd Linux raid "
                                   "autodetect\n"
                                   "/dev/hda2       4982528  9176831  4194304    2G fd Linux raid "
                                   "autodetect\n"
                                   "/dev/hda3       9437184 16777215  7340032  3.5G fd Linux raid "
                                   "autodetect\n";
    // With no boot flag, hda1 has numbers in the first places. Read by position they would be
    // start 2048, size 4982527 (really the end) and type 4980480, and that last value is too wide
    // for a type byte.
    const std::string gptListing = head +
                                   "Disklabel type: gpt\n"
                                   "Disk identifier: 6A1C2E4B-7D1F-4B38-9E2A-3C5D7F9B1E20\n"
                                   "\n"
                                   "Device       Start      End  Sectors  Size Type\n"
                                   "/dev/hda1     2048  4982527  4980480  2.4G Linux RAID\n";
    // The dump has the right values for hda1, but a colon follows the name and the numbers sit
    // behind "start=" and "size=".
    const std::string dump =
        "label: dos\n"
        "label-id: 0x5d8e4a1c\n"
        "device: /dev/hda\n"
        "unit: sectors\n"
        "sector-size: 512\n"
        "\n"
        "/dev/hda1 : start=        2048, size=     4980480, type=fd\n";
    // The defaults describe a refusal: a row that names no size expects -1 and QLIBC_E_BADTEXT.
    struct {
        const char *what;
        std::string listing;
        long long size = -1;
        unsigned long long start = 0;
        int type = 0;
    } const rows[] = {
        {.what = "the disk summary alone", .listing = summary},
        {.what = "a listing of MBR partitions", .listing = dosListing},
        {.what = "a listing of GPT partitions", .listing = gptListing},
        {.what = "a dump", .listing = dump},
        {.what = "a summary before the partition line",
         .listing = dosListing + "/dev/hda3 9437184 7339999 fd Linux raid autodetect\n",
         .size = 7339999,
         .start = 9437184,
         .type = 0xFD},
        {.what = "a warning before it",
         .listing = "Warning: the kernel still uses the old table.\n/dev/hda1\t63\t80\t83 x\n",
         .size = 80,
         .start = 63,
         .type = 0x83},
        {.what = "a size past 64 bits, then a good line",
         .listing = "/dev/hda1 63 99999999999999999999999 83 Linux\n/dev/hda1 63 81 83 Linux\n",
         .size = 81,
         .start = 63,
         .type = 0x83},
        {.what = "a type wider than a byte", .listing = "/dev/hda1 63 82 0x83 Linux\n"},
        {.what = "a signed start", .listing = "/dev/hda1 -63 82 83 Linux\n"},
    };
    testsupport::LogCapture log;
    for (const auto &row : rows) {
        // Every row replaces the same file, so the call stays the same and the listing is what
        // varies.
        testsupport::WriteFile("/tmp/sfdisk/hda1", row.listing);
        unsigned long long start = 0;
        int type = 0;
        // Cleared per row, because the code left by an earlier refusal would otherwise satisfy the
        // check below.
        QLIBCErrSet(0);
        EXPECT_EQ(RCPartitionConfigs(1, "/dev/hda", &start, &type), row.size) << row.what;
        if (row.size < 0) {
            EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BADTEXT) << row.what;
            continue;
        }
        EXPECT_EQ(start, row.start) << row.what;
        EXPECT_EQ(type, row.type) << row.what;
    }
    log.ExpectHasAll({".*No partition line for partition 1 in the listing of /dev/hda"});
    // No output is no partition, not a listing of the wrong form.
    QLIBCErrSet(0);
    // An empty answer and an unusable listing both return -1, so the error value has to tell them
    // apart: 0 here, QLIBC_E_BADTEXT above.
    EXPECT_EQ(RCPartitionConfigs(2, "/dev/hda", nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0);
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
    // Still the one call from before: the name with a slash was refused without starting the tool.
    EXPECT_EQ(testsupport::Appliance::Calls().size(), 1u);
}

TEST(Sector, ReadsAnySectorOfALargeDevice) {
    // A sparse 5 GiB "device": its sector 8388609 lies beyond a 32-bit offset.
    const uint32_t far = 8388609;
    int fd = open("/dev/bigdisk", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate sets the length without writing data. The LL matters, as 5 << 30 does not fit a
    // 32-bit int.
    ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
    // The cast must come before the multiplication: 8388609 * 512 is 4294967808, which 32-bit
    // arithmetic would wrap to 512, the start of sector 1.
    ASSERT_EQ(pwrite(fd, "far", 3, static_cast<off_t>(far) * 512), 3);
    ASSERT_EQ(pwrite(fd, "near", 4, 128 * 512), 4);
    close(fd);
    unsigned char buf[512];
    // The device may be given as a bare name or, as in the next read, with its "/dev/" prefix.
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
    // Sector 1 starts at byte 512, so a file of 700 bytes has 188 of its 512 bytes and the short
    // read must fail.
    testsupport::WriteFile("/dev/shortdisk", std::string(700, 'x'));
    EXPECT_EQ(DRAVReadOneSectorFromDev("shortdisk", 1, buf), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x6C00);
    EXPECT_EQ(DRAVReadOneSectorFromDev(nullptr, 0, buf), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}
