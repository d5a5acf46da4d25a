// External volumes: the mounted partitions of USB and eSATA disks over the
// machine fixture's mount table (a real tmpfs at every mount point it lists),
// and the list of every mounted volume, internal and external.
#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "drav_storage.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/share_fixture.h"
#include "support/space_fixture.h"
#include "support/usb_fixture.h"

using testsupport::MakeDirs;
using testsupport::TableLines;
using testsupport::WriteFile;

namespace {

// One row drives the whole set-up of a USB disk: the name keys its lines in the tables, and a
// number other than 0 gives it a line in usbno_guid.map.
struct Disk {
    const char *name;
    int number;  // in the number map; 0: missing there
};

// USB disks in the order of "/tmp/usbtab": sdq (two partitions, the first
// mounted "corrupt"), sdr mounted whole, the card reader sds, sdg (read-only)
// beside sdga, sdt at "/volumeUSB12", the backup disks sdu (not mounted) and
// sdw, and sdv, which is in no number map and not mounted.
const Disk kUsbDisks[] = {{"sdq", 1},  {"sdr", 2}, {"sds", 3}, {"sdg", 4}, {"sdga", 5},
                          {"sdt", 12}, {"sdu", 7}, {"sdw", 8}, {"sdv", 0}};

// Builds the machine the tests here share: ports, one internal volume, nine USB disks, an eSATA
// disk, the mount table and the share map. Each test calls it first and then changes single files,
// so a change here moves the expected results of them all.
void World() {
    testsupport::ShareAccounts();
    testsupport::Appliance().Defaults(
        {{"internalportcfg", "0xF"}, {"esataportcfg", "0x10"}, {"usbportcfg", "0x30000"}});
    // One internal volume.
    testsupport::WriteSpaceMap(
        "<spaces><space path=\"/dev/md2\" reference=\"/volume1\"><device><raid path=\"/dev/md2\" "
        "uuid=\"u2\" level=\"raid1\"/></device><reference><volume path=\"/volume1\" "
        "dev_path=\"/dev/md2\"/></reference></space></spaces>");
    testsupport::WriteMdArray(testsupport::Mirror(2, {"sda3", "sdb3"}));
    testsupport::MountTmpfs("/dev/md2", "/volume1", 8);

    std::string devices, numbers;
    // The card reader (its node made again below), beside md2's sysfs entry.
    testsupport::CoverSysBlock();
    testsupport::SysDisk("sds", "", "", nullptr);
    WriteFile("/sys/block/sds/device/drav_cardreader", "1\n");
    testsupport::SysDisk("sde", "", "", nullptr);

    // Counts the USB device number, from 2 for sdq to 10 for sdv. The same value must stand in the
    // disk's usbtab path and in its Dev# field, so it is raised only as the second text is built.
    int dev = 2;
    for (const Disk &d : kUsbDisks) {
        testsupport::ExternalDisk(d.name, 64);
        TableLines("usbtab", {std::string(d.name) + "=/devices/usb1/1/" + std::to_string(dev)});
        TableLines("usbguidtab", {std::string(d.name) + "=GUID-" + d.name});
        // The map runs from number to GUID and usbguidtab from disk to GUID, so the two join on
        // the GUID: sdt has GUID-sdt, which stands under 12. A 0 leaves the line out, and the disk
        // is then expected to report the number -1.
        if (d.number != 0) numbers += std::to_string(d.number) + "=GUID-" + d.name + "\n";
        devices += "T:  Bus=01 Lev=01 Prnt=01 Port=01 Cnt=01 Dev#=  " + std::to_string(dev++) +
                   " Spd=480  MxCh= 0\nI:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 "
                   "Driver=usb-storage\n";
    }
    testsupport::MakeBackupDisk("sdu");
    testsupport::MakeBackupDisk("sdw");
    MakeDirs("/usr/drav/etc");
    WriteFile("/usr/drav/etc/usbno_guid.map", numbers);
    // procfs lets no directory be made in it, so a tmpfs has to lie over /proc/bus before the usb
    // directory can be made.
    testsupport::CoverWithTmpfs("/proc/bus");
    MakeDirs("/proc/bus/usb");
    WriteFile("/proc/bus/usb/devices", devices);

    // The eSATA disk.
    testsupport::ExternalDisk("sde", 32);
    TableLines("satatab", {"sde=/devices/ata5"});
    TableLines("esataguidtab", {"sde=GUID-sde"});
    WriteFile("/usr/drav/etc/esatano_guid.map", "1=GUID-sde\n");

    // The order of the rows matters. sdga1 stands before sdg1, so a match by name prefix alone
    // would hand it to sdg, and it parts the two partitions of sdq, which must still end up in one
    // record. The last row names sdq too, but its aufs mount is expected in no result.
    testsupport::MountTable({
        {.device = "/dev/sdq1",
         .dir = "/volumeUSB1/usbshare1-1",
         .type = "ext4",
         .options = "rw,corrupt",
         .sizeMiB = 8},
        {.device = "/dev/sdga1", .dir = "/volumeUSB5/usbshare5-1", .type = "vfat", .options = "rw"},
        {.device = "/dev/sdq2",
         .dir = "/volumeUSB1/usbshare1-2",
         .type = "fuseblk",
         .options = "rw"},
        {.device = "/dev/sdr", .dir = "/volumeUSB2/usbshare", .type = "ext4", .options = "rw"},
        {.device = "/dev/sds1", .dir = "/volumeUSB3/usbshare3-1", .type = "vfat", .options = "rw"},
        {.device = "/dev/sdg1", .dir = "/volumeUSB4/usbshare4-1", .type = "ext4", .options = "ro"},
        {.device = "/dev/sdt1", .dir = "/volumeUSB12/usbshare", .type = "ext4", .options = "rw"},
        {.device = "/dev/sdw1", .dir = "/volumeUSB8/data", .type = "ntfs", .options = "rw"},
        {.device = "/dev/sde1",
         .dir = "/volumeSATA1/satashare1-1",
         .type = "ext4",
         .options = "rw"},
        {.device = "/dev/sdq9", .dir = "/aufs", .type = "aufs", .options = "rw"},
    });
    WriteFile("/tmp/usbdiskapplying", "sdq=ok\n");
    // Shares of the share map: sdq's first partition and the eSATA disk's.
    WriteFile("/usr/drav/etc/share_right.map",
              "[GUID-sdq|1]\n\tpath=/volumeUSB1/usbshare1-1\n\tdisplay name=photos\n"
              "[GUID-sde|1]\n\tpath=/volumeSATA1/satashare1-1\n\tdisplay name=esata1\n");
}

// Rounds up to whole MiB: 0 stays 0, 1 byte gives 1, 1048576 bytes give 1 and 1048577 give 2.
uint64_t MiBUp(uint64_t bytes) {
    return (bytes + (1u << 20) - 1) >> 20;
}

// Size and used MiB of a partition as the record keeps them.
void Sizes(const std::string &mountPoint, uint64_t *pSize, uint64_t *pUsed) {
    // Used space is the rounded size less the rounded free space: 8 MiB with 7.5 MiB free gives 8
    // - 8 = 0. A failed statfs ends only this helper and leaves both outputs as they were, which
    // is why its callers set them to 0 first.
    struct statfs st;
    ASSERT_EQ(0, statfs(mountPoint.c_str(), &st)) << mountPoint;
    *pSize = MiBUp(static_cast<uint64_t>(st.f_bsize) * st.f_blocks);
    *pUsed = *pSize - MiBUp(static_cast<uint64_t>(st.f_bsize) * st.f_bavail);
}

}  // namespace

// Checks the record of each disk, then the record's binary layout, then the failures. The failures
// come last because they damage the fixture: first sdq's size, then the mount table itself.
TEST(ExternalVolumeParts, EntriesSharesAndNames) {
    World();
    struct Entry {
        // The -1 stands for a disk mounted whole. A share path is expected only where the share
        // map or a backup folder supplies it; the other entries have a derived share name and an
        // empty path.
        int partNum;
        std::string mountPoint, share, sharePath = {}, fsType, display;
        int status = 0;
        bool operator==(const Entry &) const = default;
    };
    struct Case {
        const char *disk;
        int fUSB = 0;
        int number, status = 0, backup = 0;
        const char *display, *fsType;
        std::vector<Entry> entries = {};
    } cases[] = {
        {.disk = "sdq",
         .fUSB = 1,
         .number = 1,
         .display = "USB Disk 1",
         .fsType = "",
         .entries = {{.partNum = 1,
                      .mountPoint = "/volumeUSB1/usbshare1-1",
                      .share = "photos",
                      .sharePath = "/volumeUSB1/usbshare1-1",
                      .fsType = "ext4",
                      .display = "USB Disk 1 Partition 1",
                      .status = 1},
                     {.partNum = 2,
                      .mountPoint = "/volumeUSB1/usbshare1-2",
                      .share = "usbshare1-2",
                      .fsType = "ntfs",
                      .display = "USB Disk 1 Partition 2"}}},
        // A bare share word takes the disk's number.
        {.disk = "sdr",
         .fUSB = 1,
         .number = 2,
         .display = "USB Disk 2",
         .fsType = "",
         .entries = {{.partNum = -1,
                      .mountPoint = "/volumeUSB2/usbshare",
                      .share = "usbshare2",
                      .fsType = "ext4",
                      .display = "USB Disk 2"}}},
        // A card reader counts as SD card 1.
        {.disk = "sds",
         .fUSB = 1,
         .number = 3,
         .display = "SD Card 1",
         .fsType = "",
         .entries = {{.partNum = 1,
                      .mountPoint = "/volumeUSB3/usbshare3-1",
                      .share = "sdshare1-1",
                      .fsType = "vfat",
                      .display = "SD Card 1 Partition 1"}}},
        // sdg never takes sdga's mount.
        {.disk = "sdg",
         .fUSB = 1,
         .number = 4,
         .display = "USB Disk 4",
         .fsType = "",
         .entries = {{.partNum = 1,
                      .mountPoint = "/volumeUSB4/usbshare4-1",
                      .share = "usbshare4-1",
                      .fsType = "ext4",
                      .display = "USB Disk 4 Partition 1"}}},
        {.disk = "sdga",
         .fUSB = 1,
         .number = 5,
         .display = "USB Disk 5",
         .fsType = "",
         .entries = {{.partNum = 1,
                      .mountPoint = "/volumeUSB5/usbshare5-1",
                      .share = "usbshare5-1",
                      .fsType = "vfat",
                      .display = "USB Disk 5 Partition 1"}}},
        {.disk = "sdt",
         .fUSB = 1,
         .number = 12,
         .display = "USB Disk 12",
         .fsType = "",
         .entries = {{.partNum = 1,
                      .mountPoint = "/volumeUSB12/usbshare",
                      .share = "usbshare12",
                      .fsType = "ext4",
                      .display = "USB Disk 12 Partition 1"}}},
        // A backup disk without a mounted partition: the name of its kind.
        {.disk = "sdu",
         .fUSB = 1,
         .number = 7,
         .backup = 1,
         .display = "USB Disk 7",
         .fsType = "ntfs"},
        {.disk = "sdw",
         .fUSB = 1,
         .number = 8,
         .backup = 1,
         .display = "USB Disk 8",
         .fsType = "",
         .entries = {{.partNum = 1,
                      .mountPoint = "/volumeUSB8/data",
                      .share = "usbbackup",
                      .sharePath = "/volumeUSB8/data/usbbackup",
                      .fsType = "ntfs",
                      .display = "USB Disk 8 Partition 1"}}},
        // Not numbered, and without mounted partitions: no error left.
        {.disk = "sdv", .fUSB = 1, .number = -1, .display = "USB Disk ", .fsType = ""},
        {.disk = "sde",
         .number = 1,
         .display = "External SATA Disk1",
         .fsType = "",
         .entries = {{.partNum = 1,
                      .mountPoint = "/volumeSATA1/satashare1-1",
                      .share = "esata1",
                      .sharePath = "/volumeSATA1/satashare1-1",
                      .fsType = "ext4",
                      .display = "External SATA Disk1 Partition 1"}}},
    };
    auto parts = std::make_unique<DRAVVOLPARTSINFO>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disk);
        // Overwrites what the disk before left behind, so a field the call does not set cannot
        // pass as an expected 0 or empty string.
        memset(parts.get(), 0x5A, sizeof(*parts));
        // Success is expected for sdu and sdv as well: a disk with nothing mounted, or without a
        // number, still has a record.
        ASSERT_EQ(0, DRAVVolPartsInfoGetByDev(c.disk, parts.get(), c.fUSB));
        EXPECT_EQ(c.number, parts->number);
        EXPECT_EQ(c.status, parts->status);
        EXPECT_EQ(c.backup, parts->backup);
        EXPECT_STREQ(c.display, parts->displayName);
        EXPECT_STREQ(c.fsType, parts->fsType);
        EXPECT_EQ(c.fUSB ? 64u : 32u, parts->sizeMiB);
        // The disk's own used size is 0 even with mounted partitions; used space stands in the
        // entries.
        EXPECT_EQ(0u, parts->usedMiB);
        std::vector<Entry> got;
        for (int i = 0; i < parts->nPart; ++i) {
            const DRAVVOLPARTENTRY &e = parts->entry[i];
            // The values are paired with Entry's members by position, so a new member must go in
            // at the same place in both.
            got.push_back(
                {e.partNum, e.mountPoint, e.share, e.sharePath, e.fsType, e.displayName, e.status});
            // The share name is kept twice, in the entry and in an array with the same index, and
            // the two must agree.
            EXPECT_EQ(e.share, parts->shareName[i]);
            EXPECT_EQ(1, e.mounted);
            uint64_t size = 0, used = 0;
            Sizes(e.mountPoint, &size, &used);
            EXPECT_EQ(size, e.sizeMiB);
            EXPECT_EQ(used, e.usedMiB);
        }
        EXPECT_EQ(c.entries, got);
    }
    // A caller's record of the documented layout: the entries' fields one after
    // another, 544 bytes an entry, and nothing written past the record.
    {
        // The numbers fit together: 282784 - 4256 leaves 278528 bytes, exactly 512 entries of 544.
        // They are written out instead of taken from sizeof and offsetof, so a changed struct
        // fails here and does not carry the test along with it.
        constexpr size_t kRecord = 282784, kEntries = 4256, kEntry = 544, kMountPoint = 412;
        std::vector<unsigned char> block(kRecord + 8192, 0xA5);
        ASSERT_EQ(0, DRAVVolPartsInfoGetByDev(
                         "sdq", reinterpret_cast<DRAVVOLPARTSINFO *>(block.data()), 1));
        // The second entry's mount point lies at 4256 + 544 + 412 = 5212, so the text is found
        // only if the header, the entry size and the field's place hold.
        const char *second =
            reinterpret_cast<const char *>(block.data() + kEntries + kEntry + kMountPoint);
        EXPECT_STREQ(second, "/volumeUSB1/usbshare1-2");
        size_t written = 0;
        for (size_t i = kRecord; i < block.size(); ++i) written += block[i] != 0xA5 ? 1 : 0;
        EXPECT_EQ(written, 0u) << "bytes past the record were written";
    }
    // The disk's size and first sector unreadable: an error kept with the partitions.
    unlink("/.machine-fixture/md/sdq/size");
    WriteFile("/dev/sdq", "");
    // The call still succeeds, since the partitions come from the mount table: the status turns to
    // 2 and the size to 0, but both entries remain.
    ASSERT_EQ(0, DRAVVolPartsInfoGetByDev("sdq", parts.get(), 1));
    EXPECT_EQ(2, parts->status);
    EXPECT_EQ(2, parts->nPart);
    EXPECT_EQ(0u, parts->sizeMiB);

    // Cleared first, so that the code read below can only come from the call under test.
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVVolPartsInfoGetByDev(nullptr, parts.get(), 1));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVVolPartsInfoGetByDev("sdq", nullptr, 1));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVVolPartsInfoGetByDev("../sdq", parts.get(), 1));
    unlink("/.machine-fixture/mounts");
    // A directory in the table's place makes reading the mounts fail. Unlike an unreadable size
    // this ends the call with -1, since without mounts there are no partitions to report.
    MakeDirs("/.machine-fixture/mounts");
    testsupport::LogCapture log;
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVVolPartsInfoGetByDev("sdr", parts.get(), 1));
    EXPECT_EQ(0x0900, QLIBCErrGet());
    EXPECT_TRUE(log.Has(".*Failed to open /.machine-fixture/mounts. \\(errno = [0-9]+\\)"));
}

namespace {

// One list node without its link and sizes, so that expected lists can be constants. A constant
// that leaves out writable expects 0.
struct Node {
    int number, kind, mounted, writable = 0, fsId;
    std::string path, device;
    bool operator==(const Node &) const = default;
};

// GoogleTest finds this by its argument's type, so it must stay in Node's namespace; without it a
// failed comparison prints raw bytes.
void PrintTo(const Node &n, std::ostream *os) {
    *os << "{" << n.number << "," << n.kind << "," << n.mounted << "," << n.writable << ","
        << n.fsId << "," << n.path << "," << n.device << "}";
}

// Takes over the list: the fields are copied first and the list is freed at the end, so a caller
// may pass a fresh result straight in but must not use it afterwards. A null pointer, the empty
// list, gives an empty vector.
std::vector<Node> Nodes(DRAVVOLINFOLIST *list) {
    std::vector<Node> got;
    for (const DRAVVOLINFOLIST *p = list; p != nullptr; p = p->next) {
        got.push_back({p->number, p->kind, p->mounted, p->writable, p->fsId, p->path, p->device});
        // Sizes as the partition record rounds them.
        if (p->kind == DRAV_VOLUME_USB || p->kind == DRAV_VOLUME_ESATA) {
            EXPECT_EQ(0, p->container) << p->path;
            uint64_t size = 0, used = 0;
            Sizes(p->path, &size, &used);
            // The list counts in bytes but keeps the record's rounding, so a tmpfs of 8 MiB must
            // give 8 << 20 = 8388608.
            EXPECT_EQ(size << 20, p->totalBytes) << p->path;
            EXPECT_EQ((size - used) << 20, p->freeBytes) << p->path;
        }
    }
    DRAVVolInfoListFree(list);
    return got;
}

// tmpfs counts as the ext kind.
const Node kSde1 = {.number = 1,
                    .kind = 8,
                    .mounted = 1,
                    .writable = 1,
                    .fsId = 2,
                    .path = "/volumeSATA1/satashare1-1",
                    .device = "sde"};
const Node kSdt1 = {.number = 12,
                    .kind = 4,
                    .mounted = 1,
                    .writable = 1,
                    .fsId = 2,
                    .path = "/volumeUSB12/usbshare",
                    .device = "sdt"};
const Node kSdga1 = {.number = 5,
                     .kind = 4,
                     .mounted = 1,
                     .writable = 1,
                     .fsId = 2,
                     .path = "/volumeUSB5/usbshare5-1",
                     .device = "sdga"};
// Mounted read-only, so writable keeps its default 0.
const Node kSdg1 = {.number = 4,
                    .kind = 4,
                    .mounted = 1,
                    .fsId = 2,
                    .path = "/volumeUSB4/usbshare4-1",
                    .device = "sdg"};
// A card reader has the USB kind like the other disks; its SD card naming shows only in the
// partition record.
const Node kSds1 = {.number = 3,
                    .kind = 4,
                    .mounted = 1,
                    .writable = 1,
                    .fsId = 2,
                    .path = "/volumeUSB3/usbshare3-1",
                    .device = "sds"};
const Node kSdr = {.number = 2,
                   .kind = 4,
                   .mounted = 1,
                   .writable = 1,
                   .fsId = 2,
                   .path = "/volumeUSB2/usbshare",
                   .device = "sdr"};
const Node kSdq2 = {.number = 1,
                    .kind = 4,
                    .mounted = 1,
                    .writable = 1,
                    .fsId = 2,
                    .path = "/volumeUSB1/usbshare1-2",
                    .device = "sdq"};
// Mounted with the corrupt option and therefore not writable, while sdq2 on the same disk is. The
// answer depends on the mount, not on the disk alone.
const Node kSdq1 = {.number = 1,
                    .kind = 4,
                    .mounted = 1,
                    .fsId = 2,
                    .path = "/volumeUSB1/usbshare1-1",
                    .device = "sdq"};
// The device is a full path here, while the external nodes give the bare name of the disk.
const Node kVolume1 = {.number = 1,
                       .kind = 1,
                       .mounted = 1,
                       .writable = 1,
                       .fsId = 2,
                       .path = "/volume1",
                       .device = "/dev/md2"};

}  // namespace

TEST(MountedVolumesAll, ExternalThenInternalByMask) {
    World();
    // Gives the disks besides sdq a state too, one that leaves them writable, so that a 0 in the
    // expected nodes comes from the mount alone.
    for (const char *disk : {"sdr", "sds", "sdg", "sdga", "sdt", "sdv", "sde"})
        TableLines("usbdiskapplying", {std::string(disk) + "=done"});
    // The reverse of the order in kUsbDisks, partitions included, so sdq2 comes before sdq1. sdu
    // and sdv have no mount; sdw has one, but it is a backup disk and is left out.
    const std::vector<Node> usb = {kSdt1, kSdga1, kSdg1, kSds1, kSdr, kSdq2, kSdq1};
    // The mask bits are 1 for internal, 4 for USB and 8 for eSATA, so 12 asks for both external
    // kinds, and 0 works like 1. With fFirstOnly the single node is the last one of the matching
    // full list: mask 15 gives /volume1 and mask 12 gives sdq1.
    struct Case {
        int fFirstOnly;
        unsigned mask;
        std::vector<Node> nodes;
    } cases[] = {
        {0, 0, {kVolume1}},
        {0, 1, {kVolume1}},
        {0, 4, usb},
        {0, 8, {kSde1}},
        {0, 12, {kSde1, kSdt1, kSdga1, kSdg1, kSds1, kSdr, kSdq2, kSdq1}},
        {0, 15, {kSde1, kSdt1, kSdga1, kSdg1, kSds1, kSdr, kSdq2, kSdq1, kVolume1}},
        {1, 15, {kVolume1}},
        {1, 12, {kSdq1}},
        {1, 8, {kSde1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.fFirstOnly) + " mask " + std::to_string(c.mask));
        EXPECT_EQ(c.nodes, Nodes(DRAVMountVolAllEnum(c.fFirstOnly, c.mask)));
    }
}

TEST(MountedVolumesAll, WritableUnderTheApplyingState) {
    World();
    // The rows look at sdr. fail, fsck, formatting and init take its write access away and mounted
    // does not; a line for another disk leaves it alone, and quotes around a value make no
    // difference.
    struct Case {
        const char *file;  // nullptr: no file
        int writable;
    } cases[] = {
        {"sdr=fail\n", 0},    {"sdr=fsck\n", 0}, {"sdr=formatting\n", 0}, {"sdr=init\n", 0},
        {"sdr=mounted\n", 1}, {"sdq=fsck\n", 1}, {"sdr=\"fsck\"\n", 0},   {nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        // Removed before each row, or the row without a file would still find the one written
        // before it.
        unlink("/tmp/usbdiskapplying");
        if (c.file != nullptr) WriteFile("/tmp/usbdiskapplying", c.file);
        testsupport::LogCapture log;
        std::vector<Node> nodes = Nodes(DRAVMountVolAllEnum(0, 12));
        // Mask 12 gives sde, sdt, sdga, sdg, sds, sdr, sdq2 and sdq1, so sdr is at index 5. The
        // assertion stops a shorter list from being read out of range.
        ASSERT_EQ(8u, nodes.size());
        EXPECT_EQ("/volumeUSB2/usbshare", nodes[5].path);
        EXPECT_EQ(c.writable, nodes[5].writable);
        if (c.file == nullptr) {
            // Without the file the state is unknown, and that is not taken as a good one: all
            // external nodes lose their write access, sde included.
            for (const Node &n : nodes) EXPECT_EQ(0, n.writable) << n.path;
            EXPECT_TRUE(log.Has(".* \\([0-9]+\\) Failed to get usb disk \\[sdr\\] status"));
        }
    }
}

TEST(MountedVolumesAll, EsataEndsAtABackupDiskAndTriesHdc) {
    World();
    // No eSATA port: the one name "hdc".
    testsupport::Appliance().Defaults(
        {{"internalportcfg", "0xF"}, {"esataportcfg", "0x0"}, {"usbportcfg", "0x30000"}});
    testsupport::ExternalDisk("hdc", 16);
    TableLines("esataguidtab", {"hdc=GUID-hdc"});
    WriteFile("/usr/drav/etc/esatano_guid.map", "2=GUID-hdc\n");
    testsupport::MountTable({{.device = "/dev/hdc1",
                              .dir = "/volumeSATA2/satashare2-1",
                              .type = "ext4",
                              .options = "rw"}});
    // An empty file differs from a missing one: it merely has no state for hdc, and the volume
    // then counts as writable.
    WriteFile("/tmp/usbdiskapplying", "");
    std::vector<Node> nodes = Nodes(DRAVMountVolAllEnum(0, 8));
    EXPECT_EQ((std::vector<Node>{{.number = 2,
                                  .kind = 8,
                                  .mounted = 1,
                                  .writable = 1,
                                  .fsId = 2,
                                  .path = "/volumeSATA2/satashare2-1",
                                  .device = "hdc"}}),
              nodes);
    // A backup disk ends the eSATA part.
    testsupport::MakeBackupDisk("hdc");
    // Only the backup mark has changed since the call above, so the empty list is due to it.
    EXPECT_EQ(std::vector<Node>{}, Nodes(DRAVMountVolAllEnum(0, 8)));
    // Without a device in "/tmp/satatab" nothing is asked.
    unlink("/tmp/satatab");
    EXPECT_EQ(std::vector<Node>{}, Nodes(DRAVMountVolAllEnum(0, 8)));
}
