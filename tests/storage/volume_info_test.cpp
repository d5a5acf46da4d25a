// Mounted volumes: the internal volumes from their spaces and the mount
// table, the single lookup of a path's volume and whether it can be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav_storage.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/space_fixture.h"

using testsupport::MountTmpfs;

using testsupport::VolumeOnMd;

namespace {

// Builds a two-member mirror and writes it as a machine fixture. With crashed set, the first
// member's state becomes "error" before the array is written, because the fixture is stored in one
// go.
void AddMirror(int number, const std::string &a, const std::string &b, bool crashed = false) {
    testsupport::MdArray md = testsupport::Mirror(number, {a, b});
    if (crashed) md.members[0].state = "error";
    testsupport::WriteMdArray(md);
}

// Volume 3 on a crashed array, volume 2 read-only, volume 1 behind a flash
// cache, volume 4 not mounted; the map lists them out of order.
void FourVolumes() {
    testsupport::Appliance().Defaults({{"internalportcfg", "0xF"}, {"usbportcfg", "0x300"}});
    // The arguments are the array number, then the volume number. The order of volumes is
    // therefore 3, 1, 2, 4, so a sorted result proves that the enumeration sorts, and volume 3 is
    // what the map's first space must yield.
    testsupport::WriteSpaceMap("<spaces>" + VolumeOnMd(4, 3) + VolumeOnMd(2, 1) + VolumeOnMd(3, 2) +
                               VolumeOnMd(5, 4) + "</spaces>");
    AddMirror(2, "sda3", "sdb3");
    AddMirror(3, "sdc3", "sdd3");
    AddMirror(4, "sda5", "sdb5", true);
    AddMirror(5, "sdc5", "sdd5");
    // This line stacks a cache on md2, so volume 1 has to report /dev/mapper/cache1 instead of its
    // array.
    testsupport::WriteFile("/tmp/vspace_layer.status",
                           "u2=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cache1,REFERENCE:/volume1\"\n");
    // The mounted device must be the top of the volume's stack, here the cache and not md2. The
    // size is in MiB, which the exact byte check in the first test relies on.
    MountTmpfs("/dev/mapper/cache1", "/volume1", 8);
    MountTmpfs("/dev/md3", "/volume2", 4, true);
    MountTmpfs("/dev/md4", "/volume3", 4);
}

}  // namespace

TEST(MountedVolumes, InternalVolumesSortedWithTheirState) {
    FourVolumes();
    DRAVVOLINFOLIST *list = DRAVMountVolInfoEnum(0);
    // Members with defaults let an expected row leave out what is zero, so an absent .writable
    // means not writable. The defaulted comparison checks order, count and state in one step.
    struct Row {
        int number, kind, container, mounted = 0, writable = 0;
        std::string device, path;
        bool sized = false;
        bool operator==(const Row &) const = default;
    };
    std::vector<Row> got;
    for (const DRAVVOLINFOLIST *p = list; p != nullptr; p = p->next) {
        got.push_back({p->number, p->kind, p->container, p->mounted, p->writable, p->device,
                       p->path, p->totalBytes > 0});
        // An unmounted volume stays in the list but has no file system to identify, so its id must
        // be -1.
        if (!p->mounted) {
            EXPECT_EQ(p->fsId, -1);
        }
    }
    // Volume 1 alone is writable: volume 2 is mounted read-only, the array of volume 3 has crashed
    // although its mount is read-write, and volume 4 is not mounted.
    EXPECT_EQ(
        got,
        (std::vector<Row>{
            {.number = 1,
             .kind = 1,
             .container = 2,
             .mounted = 1,
             .writable = 1,
             .device = "/dev/mapper/cache1",
             .path = "/volume1",
             .sized = true},
            {.number = 2,
             .kind = 1,
             .container = 2,
             .mounted = 1,
             .device = "/dev/md3",
             .path = "/volume2",
             .sized = true},
            {.number = 3,
             .kind = 1,
             .container = 2,
             .mounted = 1,
             .device = "/dev/md4",
             .path = "/volume3",
             .sized = true},
            {.number = 4, .kind = 1, .container = 2, .device = "/dev/md5", .path = "/volume4"}}));
    // The 8 MiB mount of volume 1 gives 8 << 20 = 8388608 bytes.
    EXPECT_EQ(list->totalBytes, 8u << 20);
    DRAVVolInfoListFree(list);

    // The first space of the map alone.
    list = DRAVMountVolInfoEnum(1);
    ASSERT_NE(list, nullptr);
    // The map begins with the space on md4, which holds volume 3. The limit is thus applied in map
    // order, not after sorting, which would have given volume 1.
    EXPECT_EQ(list->number, 3);
    EXPECT_EQ(list->next, nullptr);
    DRAVVolInfoListFree(list);
}

TEST(MountedVolumes, VolumeOfAPathAndWhetherItCanBeWritten) {
    FourVolumes();
    MountTmpfs("/dev/sdq1", "/volumeUSB1/usbshare", 2);
    DRAVVOLINFOLIST node = {};
    ASSERT_EQ(DRAVMountVolInfoGet("/volume2/share/dir", &node), 0);
    EXPECT_STREQ(node.path, "/volume2");
    EXPECT_EQ(node.writable, 0);
    // For a USB volume the share directory belongs to the root, so the lookup has to match two
    // path components against the mount table.
    ASSERT_EQ(DRAVMountVolInfoGet("/volumeUSB1/usbshare/photos", &node), 0);
    EXPECT_EQ(node.container, 8);
    EXPECT_EQ(node.kind, 4);
    EXPECT_EQ(DRAVMountVolInfoGet("/volume4/share", nullptr), 0);  // listed, though not mounted

    // Two kinds of failure are told apart: a well-formed path whose volume does not exist gives
    // 0x0600, and a path that is no volume path gives 0x0D00.
    struct {
        const char *path;
        int result, code;
    } const lookups[] = {
        {"/volume9/share", -1, 0x0600},
        {"volume1", -1, 0x0D00},
        {"/volume1a", -1, 0x0D00},
        {"/volumeUSB2/usbshare/x", -1, 0x0600},
    };
    for (const auto &row : lookups) {
        // Clearing the code first ensures that the value read below was set by this row's lookup.
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVMountVolInfoGet(row.path, &node), row.result) << row.path;
        EXPECT_EQ(QLIBCErrGet(), row.code) << row.path;
    }

    // Zero covers both a volume that cannot be written and a path with no volume at all, so
    // callers that need the reason must read the error code.
    struct {
        const char *path;
        int writable;
    } const rows[] = {
        {"/volume1/share/a", 1},
        {"/volume2/share", 0},
        {"/volume3", 0},
        {"/volume4/x", 0},
        {"/volume9/x", 0},
        {"/tmp/x", 0},
        {"/volumeUSB1/usbshare/a", 1},
    };
    for (const auto &row : rows)
        EXPECT_EQ(DRAVVolumeIsWritable(row.path), row.writable) << row.path;
    // The capture starts after the table has run, so the message must come from the repeated call.
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVVolumeIsWritable("/tmp/x"), 0);
    EXPECT_EQ(QLIBCErrGet(), 0xBE00);
    EXPECT_TRUE(log.Has(".*Fail to parse volume path from \\[/tmp/x\\]"));
    EXPECT_EQ(DRAVVolumeIsWritable(nullptr), 0);
}
