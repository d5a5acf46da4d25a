// The superblock of an md member as "mdadm -E" prints it, and whether a disk's
// data partition belongs to an array.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "drav_disk.h"
#include "drav_raid.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/log_capture.h"

using testsupport::MdadmExamine;

namespace {

constexpr const char *kNewFormat =
    "/dev/sda3:\n"
    "          Magic : a92b4efc\n"
    "        Version : 1.2\n"
    "    Feature Map : 0x0\n"
    "     Array UUID : 3b2c6f9e:1a2b3c4d:5e6f7a8b:9c0d1e2f\n"
    "           Name : host:2  (local to host host)\n"
    "     Raid Level : raid4\n"
    "   Raid Devices : 4\n"
    "         Events : 118\n"
    "    Device Role : Active device 3\n";

// This layout has no Name or Device Role line. "Preferred Minor : 1" stands in for the array
// number, and the role comes from the row starting with "this". The version 0.90.00 gives major 0
// and minor 90, with the third part dropped; the UUID must end before the "(local to host host)"
// remark.
constexpr const char *kOldFormat =
    "/dev/sdb5:\n"
    "          Magic : a92b4efc\n"
    "        Version : 0.90.00\n"
    "           UUID : 0dfbe1d0:6b2f0d3e:52e0dd1a:1b1bd1a3 (local to host host)\n"
    "     Raid Level : raid1\n"
    "   Raid Devices : 2\n"
    "Preferred Minor : 1\n"
    "         Events : 7\n"
    "      Number   Major   Minor   RaidDevice State\n"
    "this     1       8       21        1      active sync   /dev/sdb5\n";

}  // namespace

TEST(RaidSuperblock, NewAndOldFormats) {
    testsupport::Appliance appliance;
    testsupport::InstallMdadm();
    MdadmExamine("sda3", kNewFormat);
    MdadmExamine("sdb5", kOldFormat);
    RAID_SUPERBLOCK sb = {};
    ASSERT_EQ(DRAVRaidSuperblockGet("/dev/sda3", &sb), 1);
    EXPECT_EQ(sb.major, 1);
    EXPECT_EQ(sb.minor, 2);
    EXPECT_STREQ(sb.uuid, "3b2c6f9e:1a2b3c4d:5e6f7a8b:9c0d1e2f");
    EXPECT_STREQ(sb.mdPath, "/dev/md2");
    EXPECT_EQ(sb.level, DRAV_RAID_LEVEL_5) << "an unknown level reads as RAID 5";
    EXPECT_EQ(sb.raidDevices, 4);
    EXPECT_EQ(sb.events, 118);
    EXPECT_EQ(sb.role, 3);
    // Clearing the record keeps values of the first read from satisfying the checks of the second.
    sb = {};
    ASSERT_EQ(DRAVRaidSuperblockGet("/dev/sdb5", &sb), 1);
    EXPECT_EQ(sb.major, 0);
    EXPECT_EQ(sb.minor, 90);
    EXPECT_STREQ(sb.uuid, "0dfbe1d0:6b2f0d3e:52e0dd1a:1b1bd1a3");
    EXPECT_STREQ(sb.mdPath, "/dev/md1");
    EXPECT_EQ(sb.level, DRAV_RAID_LEVEL_1);
    EXPECT_EQ(sb.role, 1);
    // The device reaches mdadm as one argument.
    auto calls = testsupport::Appliance::Calls();
    ASSERT_FALSE(calls.empty());
    // Comparing the whole argument vector shows that no shell sits in between, and the "--" keeps
    // a device name that starts with a dash from being read as an option.
    EXPECT_EQ(calls.back(), (std::vector<std::string>{"/sbin/mdadm", "-E", "--", "/dev/sdb5"}));
    // No output was registered for sdc3, so this is the "not a member" answer, 0, as distinct from
    // -1 for a failed read.
    sb = {};
    EXPECT_EQ(DRAVRaidSuperblockGet("/dev/sdc3", &sb), 0) << "no superblock";

    struct {
        const char *text, *log;
        int role;
    } const bad[] = {
        {"Version : 1\n", ".*bad version format: '1'\\.", 0},
        {"Device Role : Replacement device 2\n",
         ".*bad device order format: 'Replacement device 2'\\.", 0},
    };
    // Each text holds one malformed line, and that line alone must turn the result into -1.
    for (const auto &row : bad) {
        MdadmExamine("sdd3", row.text);
        testsupport::LogCapture log;
        sb = {};
        EXPECT_EQ(DRAVRaidSuperblockGet("/dev/sdd3", &sb), -1) << row.text;
        EXPECT_TRUE(log.Has(row.log)) << row.text;
    }
    // A spare is a valid member without a position, so the read succeeds with role -1. No version
    // line is needed for success either.
    MdadmExamine("sdd3", "Device Role : spare\n");
    sb = {};
    EXPECT_EQ(DRAVRaidSuperblockGet("/dev/sdd3", &sb), 1);
    EXPECT_EQ(sb.role, -1);
    EXPECT_EQ(DRAVRaidSuperblockGet(nullptr, &sb), -1);
    EXPECT_EQ(DRAVRaidSuperblockGet("/dev/sdd3", nullptr), -1);
    // This comes last because the reads above need the tool. The logged command is worded as a
    // shell line, unlike the argument vector checked earlier.
    unlink("/sbin/mdadm");
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVRaidSuperblockGet("/dev/sdd3", &sb), -1);
    EXPECT_TRUE(log.Has(".*Failed to popen cmd = '/sbin/mdadm -E /dev/sdd3 2>/dev/null', .*"));
}

// A caller's record of the documented eight members is all the read writes,
// however much more mdadm tells (here the data offset of a 1.x member).
TEST(RaidSuperblock, TheReadStaysInTheCallersRecord) {
    testsupport::Appliance appliance;
    testsupport::InstallMdadm();
    MdadmExamine("sda3", std::string(kNewFormat) + "    Data Offset : 264192 sectors\n");
    struct {
        int32_t major, minor;
        char uuid[64], mdPath[64];
        int32_t level, raidDevices, role, events;
    } documented;
    // Two integers take 8 bytes, two 64-byte strings 128 and four integers 16, which makes 152
    // without padding. A change in this sum would move the guard bytes.
    static_assert(sizeof(documented) == 152);
    alignas(8) unsigned char block[sizeof(documented) + 32];
    // The order matters: the pattern covers the whole block first, then the record part is zeroed,
    // leaving 32 pattern bytes behind it as a guard.
    memset(block, 0xA5, sizeof(block));
    memset(block, 0, sizeof(documented));
    ASSERT_EQ(DRAVRaidSuperblockGet("/dev/sda3", reinterpret_cast<RAID_SUPERBLOCK *>(block)), 1);
    memcpy(&documented, block, sizeof(documented));
    EXPECT_EQ(documented.events, 118);
    EXPECT_STREQ(documented.mdPath, "/dev/md2");
    for (size_t i = sizeof(documented); i < sizeof(block); ++i)
        EXPECT_EQ(block[i], 0xA5) << "byte " << i << " past the record was written";
}

TEST(RaidSuperblock, DiskUsedByRaid) {
    testsupport::Appliance appliance;
    testsupport::InstallMdadm();
    MdadmExamine("sda3", kNewFormat);
    MdadmExamine("sdb5", kOldFormat);
    MdadmExamine("sdc3", "Version : 1.2\n");  // names no array
    // A value that no array number can have shows that the call really stored one.
    int md = -9;
    EXPECT_EQ(DRAVRaidDiskIsUsedByRaid("sda", &md), 1);
    EXPECT_EQ(md, 2);
    EXPECT_EQ(DRAVRaidDiskIsUsedByRaid("/dev/sdb", &md), 1) << "partition 5";
    EXPECT_EQ(md, 1);
    testsupport::LogCapture log;
    // The superblock exists but yields no array path, so the number is scanned from an empty
    // string. That is logged and answered with 0, not -1.
    EXPECT_EQ(DRAVRaidDiskIsUsedByRaid("sdc", &md), 0);
    EXPECT_TRUE(log.Has(".*Failed to sscanf \\[\\], errno=.*"));
    EXPECT_EQ(DRAVRaidDiskIsUsedByRaid("sdd", nullptr), 0);
    // The number is optional: a null output pointer still gets the yes or no answer, while a null
    // disk name is an error.
    EXPECT_EQ(DRAVRaidDiskIsUsedByRaid("sda", nullptr), 1);
    EXPECT_EQ(DRAVRaidDiskIsUsedByRaid(nullptr, &md), -1);
    EXPECT_TRUE(log.Has(".*Bad parameters"));
}
