// The power schedule file: packing, the readers of either kind and the rewrite.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "drav_power.h"
#include "support/files.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Checks the file that stores both power schedules, from the packed number of one entry up to a
// rewrite of the whole file. An entry is one decimal line under the heading of its kind, and the
// packing tests fix the number that the reader and writer tests then use as file text. The reader
// tests go from file to array, the writer tests from array to file. They share one fixed path, and
// some count on no file being there at the start.
const char kConf[] = "/etc/power_sched.conf";

TEST(PowerValue, PackAndUnpack) {
    const struct {
        int packed;
        // An entry is one number, enabled << 24 | mask << 16 | hour << 8 | minute: 25102110 is 1,
        // 127, 7 and 30. The mask is read as a signed byte, so the 255 in 33494822 comes back as
        // -1.
        int enabled = 0, mask = 0, hour = 0, minute;
    } unpack[] = {
        {.packed = 25102110, .enabled = 1, .mask = 127, .hour = 7, .minute = 30},
        {.packed = 33494822, .enabled = 1, .mask = -1, .hour = 23, .minute = 38},
        {.packed = 50, .minute = 50},
    };
    for (const auto &c : unpack) {
        EXPECT_EQ(DRAVAutoPowerValueUnpack(c.packed, DRAV_POWER_FIELD_ENABLED), c.enabled);
        EXPECT_EQ(DRAVAutoPowerValueUnpack(c.packed, DRAV_POWER_FIELD_MASK), c.mask);
        EXPECT_EQ(DRAVAutoPowerValueUnpack(c.packed, DRAV_POWER_FIELD_HOUR), c.hour);
        EXPECT_EQ(DRAVAutoPowerValueUnpack(c.packed, DRAV_POWER_FIELD_MINUTE), c.minute);
        EXPECT_EQ(DRAVAutoPowerValueUnpack(c.packed, 4), 0);
    }
    int v = 0;
    DRAVAutoPowerValuePack(&v, DRAV_POWER_FIELD_ENABLED, 1);
    DRAVAutoPowerValuePack(&v, DRAV_POWER_FIELD_MASK, 127);
    DRAVAutoPowerValuePack(&v, DRAV_POWER_FIELD_HOUR, 7);
    EXPECT_EQ(DRAVAutoPowerValuePack(&v, DRAV_POWER_FIELD_MINUTE, 30), 25102110);
    int h = 0;
    // 40 is binary 101000, and its low five bits 01000 are 8, so an hour too large is cut without
    // an error.
    DRAVAutoPowerValuePack(&h, DRAV_POWER_FIELD_HOUR, 40);
    EXPECT_EQ(DRAVAutoPowerValueUnpack(h, DRAV_POWER_FIELD_HOUR), 8) << "cut to five bits";
    EXPECT_EQ(DRAVAutoPowerValuePack(&h, 9, 5), h) << "an unknown field changes nothing";
}

TEST(PowerConf, Readers) {
    DRAV_POWER_SCHED e[DRAV_POWER_SCHED_MAX] = {};
    // A missing file means zero entries, while a file that exists but holds no heading is an error
    // for both kinds.
    EXPECT_EQ(DRAVAutoPowerConfGet(DRAV_POWER_KIND_ON, 100, e), 0) << "no file";
    EXPECT_EQ(DRAVAutoPowerConfGet(DRAV_POWER_KIND_OFF, 100, e), 0) << "no file";
    WriteFile(kConf, "");
    EXPECT_EQ(DRAVAutoPowerConfGet(DRAV_POWER_KIND_ON, 100, e), -1) << "empty";
    EXPECT_EQ(DRAVAutoPowerConfGet(DRAV_POWER_KIND_OFF, 100, e), -1) << "empty";

    // Blanks after a heading, empty lines and "#" lines must neither end a section nor count as
    // entries.
    WriteFile(kConf,
              "[Power On schedule]  \n25102110\n\n# note\n50\n"
              "[Power Off schedule]\n1\n2\n3\n4\n5\n");
    ASSERT_EQ(DRAVAutoPowerConfGet(DRAV_POWER_KIND_ON, 100, e), 2);
    EXPECT_EQ(e[0].enabled, 1);
    EXPECT_EQ(e[0].mask, 127);
    EXPECT_EQ(e[0].hour, 7);
    EXPECT_EQ(e[0].minute, 30);
    EXPECT_EQ(e[1].enabled, 0);
    EXPECT_EQ(e[1].mask, 0);
    EXPECT_EQ(e[1].hour, 0);
    EXPECT_EQ(e[1].minute, 50);
    ASSERT_EQ(DRAVAutoPowerConfGet(DRAV_POWER_KIND_OFF, 2, e), 2) << "a maximum of 2";
    EXPECT_EQ(e[1].minute, 2);
    EXPECT_EQ(DRAVAutoPowerConfGet(DRAV_POWER_KIND_OFF, 100, e), 5);
}

TEST(PowerConf, WritingOneKindKeepsTheOther) {
    const std::string on = "[Power On schedule]\n25102110\n50\n";
    WriteFile(kConf, on + "[Power Off schedule]\n1\n");
    DRAV_POWER_SCHED off = {1, 0x22, 23, 5};
    EXPECT_EQ(DRAVAutoPowerConfSet(DRAV_POWER_KIND_OFF, 1, &off), 3);
    // 1 << 24 | 34 << 16 | 23 << 8 | 5 is 19011333. The result 3 above counts the entries of both
    // kinds in the new file, not just the one passed in.
    EXPECT_EQ(ReadFile(kConf), on + "[Power Off schedule]\n19011333\n");
    // Zero entries with a null array clears a kind, and its heading stays in the file.
    EXPECT_EQ(DRAVAutoPowerConfSet(DRAV_POWER_KIND_OFF, 0, nullptr), 2);
    EXPECT_EQ(ReadFile(kConf), on + "[Power Off schedule]\n");
}

TEST(PowerConf, PlantedTemporaryLinkStaysUntouched) {
    WriteFile("/tmp/victim", "victim\n");
    ASSERT_EQ(symlink("/tmp/victim", "/tmp/power_sched.conf.tmp"), 0);
    DRAV_POWER_SCHED on = {1, 127, 7, 30};
    EXPECT_EQ(DRAVAutoPowerConfSet(DRAV_POWER_KIND_ON, 1, &on), 1);
    EXPECT_EQ(ReadFile(kConf), "[Power On schedule]\n25102110\n[Power Off schedule]\n");
    EXPECT_EQ(ReadFile("/tmp/victim"), "victim\n");
    struct stat st;
    ASSERT_EQ(lstat("/tmp/power_sched.conf.tmp", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(PowerConf, FailedWriteLeavesTheFile) {
    const std::string before = "[Power On schedule]\n25102110\n";
    WriteFile(kConf, before);
    // A read-only "/etc" cannot take the new file.
    ASSERT_EQ(mount("/etc", "/etc", nullptr, MS_BIND, nullptr), 0);
    // The bind mount makes "/etc" a mount of its own, and the read-only flag takes effect only in
    // this second, remounting call.
    ASSERT_EQ(mount(nullptr, "/etc", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    DRAV_POWER_SCHED off = {1, 1, 2, 3};
    EXPECT_EQ(DRAVAutoPowerConfSet(DRAV_POWER_KIND_OFF, 1, &off), -1);
    // This fails as busy if the failed write left a descriptor open below "/etc".
    EXPECT_EQ(umount("/etc"), 0);
    EXPECT_EQ(ReadFile(kConf), before);
}

}  // namespace
