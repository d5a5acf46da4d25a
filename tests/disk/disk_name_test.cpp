// Disk names: port types and places on SATA and SAS models, partition names,
// and the system and first data devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav_disk.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"

using testsupport::WriteFile;

namespace {

// A unit on eSATA port g lists its disks under a port-multiplier host.
void UnitOnPortG() {
    // The tmpfs hides the real hosts of the machine, so the hosts a test writes are the only ones
    // the library can find there.
    testsupport::CoverWithTmpfs("/sys/class");
    testsupport::MakeDirs("/sys/class/scsi_host/host0");  // a plain host: no unit
    WriteFile("/sys/class/scsi_host/host3/drav_pm_info",
              "deviceid=\"0x3726\"\ndrav_device_list=\"/dev/sdga,/dev/sdgb\"\n");
}

struct NameRow {
    const char *name;
    int type;
    int parse = 0;  // DRAVDiskPathParse's result
    // Order is slot, cnr, port, partNum, enclosureId. The loop reads cnr, port and partNum from
    // here; the expected slot comes from the field below.
    DISK_ID id = {};
    int slot;  // -2: not checked
};

}  // namespace

// Bit n of a mask stands for the letter at place n, counted from 0: 0x50 has bits 4 and 6 set, so
// it names e and g. Slots count from 1, so sdm is bit 12 of 0x1000 but slot 13. Letter z is in no
// mask and becomes DISK_PORT_OTHER, still with a slot of 26.
TEST(DiskName, SataPortTypesAndPlaces) {
    testsupport::Appliance appliance;
    // internal a-d, eSATA e and g, USB i and j, cache m.
    appliance.Defaults({{"internalportcfg", "0xF"},
                        {"esataportcfg", "0x50"},
                        {"usbportcfg", "0x300"},
                        {"cacheportcfg", "0x1000"}});
    // Must run before the names are checked: without the unit's list nothing would tell sdga and
    // sdgb from ordinary disks.
    UnitOnPortG();
    const NameRow rows[] = {
        {.name = "sdb", .type = DISK_PORT_INTERNAL, .id = {2, 1, 0, 0, 0}, .slot = 2},
        {.name = "/dev/sdc3", .type = DISK_PORT_INTERNAL, .id = {3, 1, 0, 3, 0}, .slot = 3},
        {.name = "sda10", .type = DISK_PORT_INTERNAL, .id = {1, 1, 0, 10, 0}, .slot = 1},
        {.name = "sdi", .type = DISK_PORT_USB, .id = {9, 4, 0, 0, 0}, .slot = 9},
        {.name = "/dev/sdj1", .type = DISK_PORT_USB, .id = {10, 4, 0, 1, 0}, .slot = 10},
        {.name = "sde", .type = DISK_PORT_ESATA, .id = {5, 8, 0, 0, 0}, .slot = 5},
        {.name = "sdm", .type = DISK_PORT_CACHE, .id = {13, 32, 0, 0, 0}, .slot = 13},
        {.name = "sdz", .type = DISK_PORT_OTHER, .id = {26, 1, 0, 0, 0}, .slot = 26},
        // The unit lists sdga and sdgb: those are its disks, and their port is g.
        {.name = "sdgb", .type = DISK_PORT_EUNIT, .id = {0, 2, 7, 0, 0}, .slot = -2},
        {.name = "/dev/sdga1", .type = DISK_PORT_EUNIT, .id = {0, 2, 7, 1, 0}, .slot = -2},
        // sdg is not sdga: the disk on the port itself stays an eSATA disk.
        {.name = "sdg", .type = DISK_PORT_ESATA, .id = {7, 8, 0, 0, 0}, .slot = 7},
        {.name = "sdg2", .type = DISK_PORT_ESATA, .id = {7, 8, 0, 2, 0}, .slot = 7},
        {.name = "isda", .type = DISK_PORT_ISCSI, .id = {9, 1, 0, 0, 0}, .slot = 9},
        {.name = "dravboot1", .type = DISK_PORT_BOOT, .id = {4, 1, 0, 1, 0}, .slot = 4},
        {.name = "hda", .type = DISK_PORT_NONE, .parse = -1, .slot = -2},
        {.name = "/dev", .type = DISK_PORT_NONE, .parse = -1, .slot = -2},
        {.name = "", .type = DISK_PORT_NONE, .parse = -1, .slot = -2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DRAVExternalDiskPortCheck(row.name), row.type);
        testsupport::LogCapture log;
        // No row expects -9, so a field that the parser leaves unwritten shows up as a mismatch.
        DISK_ID id = {-9, -9, -9, -9, -9};
        // ASSERT ends the test on a wrong result, because the checks below make sense only when
        // the parse went as the row says.
        ASSERT_EQ(DRAVDiskPathParse(row.name, &id), row.parse);
        if (row.parse != 0) {
            EXPECT_TRUE(log.Has(".*bad paramters: unknown device, disk path: .*"));
            EXPECT_EQ(id.slot, -9) << "nothing written on failure";
            continue;
        }
        // Unit disks are placed by their port: g is the seventh letter, hence port 7 in the rows,
        // and their slot is left open.
        if (row.slot != -2) {
            EXPECT_EQ(id.slot, row.slot);
        }
        EXPECT_EQ(id.cnr, row.id.cnr);
        EXPECT_EQ(id.port, row.id.port);
        EXPECT_EQ(id.partNum, row.id.partNum);
        EXPECT_EQ(id.enclosureId, 0);
        // Checked both ways: the message must appear for these three types and stay away for the
        // others. It is not a failure, since the parse still returns 0 and files the disk under
        // cnr 1.
        EXPECT_EQ(log.Has(".*Unknown diskType"), row.type == DISK_PORT_ISCSI ||
                                                     row.type == DISK_PORT_BOOT ||
                                                     row.type == DISK_PORT_OTHER);
    }
    EXPECT_EQ(DRAVExternalDiskPortCheck(nullptr), DISK_PORT_NONE);
    DISK_ID id;
    EXPECT_EQ(DRAVDiskPathParse(nullptr, &id), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

TEST(DiskName, ExpansionUnitDiskList) {
    testsupport::Appliance appliance;
    UnitOnPortG();
    // There is no deviceid line here, and the list counts all the same. The ';' before /dev/sdhc
    // drops that disk from the result.
    WriteFile("/sys/class/scsi_host/host10/drav_pm_info",
              "drav_device_list=\"/dev/sdha,/dev/sdhb;/dev/sdhc\"\n");
    char buf[64];
    // With 0 as the first argument the names are taken from the lists as they stand, without
    // trying the device nodes.
    ASSERT_EQ(DRAVExternalDiskPortEnumEunit(0, buf, sizeof(buf)), 0);
    // Hosts in name order (host10 before host3); an item not behind a ',' ends a host.
    EXPECT_STREQ(buf, "sdha sdhb sdga sdgb ");
    // Only the nodes that open, with the flag.
    WriteFile("/dev/sdgb", "");
    // An empty regular file is enough, as the node only has to open. The shorter result must also
    // replace the longer text left in buf.
    ASSERT_EQ(DRAVExternalDiskPortEnumEunit(1, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "sdgb ");
    // The buffer must take each name, its blank and the end: 21 bytes hold the
    // whole list, 20 do not.
    char small[21];
    // Four names of four letters with a blank each make 20 bytes, and the terminating zero is the
    // 21st.
    ASSERT_EQ(DRAVExternalDiskPortEnumEunit(0, small, 21), 0);
    EXPECT_STREQ(small, "sdha sdhb sdga sdgb ");
    ASSERT_EQ(DRAVExternalDiskPortEnumEunit(0, small, 20), -1);
    EXPECT_EQ(QLIBCErrGet(), 0xBE00);
    EXPECT_EQ(DRAVExternalDiskPortEnumEunit(0, nullptr, 8), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

// The boot device is recognised by its name alone, while sd names need the masks. A missing
// usbportcfg key spoils the whole lookup: sda is inside the internal mask 0xF and still comes back
// as DISK_PORT_NONE.
TEST(DiskName, WithoutUsbMaskOnlyTheBootDeviceIsKnown) {
    testsupport::Appliance appliance;
    appliance.Defaults({{"internalportcfg", "0xF"}});
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVExternalDiskPortCheck("dravboot"), DISK_PORT_BOOT);
    EXPECT_EQ(DRAVExternalDiskPortCheck("sda"), DISK_PORT_NONE);
    EXPECT_TRUE(log.Has(".*Get usbportcfg key from /etc.defaults/dravinfo.conf Error"));
    // A model whose USB mask is 0 reads the masks again on every check.
    appliance.Defaults({{"internalportcfg", "0xF"}, {"usbportcfg", "0x10"}});
    // The failed read above must not stick: the same sda is now found through bit 0 of 0xF, and
    // sde through bit 4 of 0x10.
    EXPECT_EQ(DRAVExternalDiskPortCheck("sda"), DISK_PORT_INTERNAL);
    EXPECT_EQ(DRAVExternalDiskPortCheck("sde"), DISK_PORT_USB);
}

TEST(DiskName, SataPartitionNamesAndSystemDevices) {
    testsupport::Appliance appliance;
    testsupport::InstallGetKeyValue();
    // Without RAID the system and data devices at the end of this test are partitions of sda
    // instead of md devices.
    appliance.Defaults({{"supportraid", "no"}});
    struct {
        const char *name;
        int num;
        const char *whole;
    } const nums[] = {
        {"sda", 0, "sda"},    {"sda10", 10, "sda"}, {"md0", 0, "md0"},
        {"sdga1", 1, "sdga"}, {"", -1, ""},         {"1abc", -1, ""},
    };
    // The whole name is compared on failure too: for "" and "1abc" the call returns -1 and must
    // leave an empty string. The 0 of md0 belongs to the device name and is no partition number.
    for (const auto &row : nums) {
        char whole[32];
        EXPECT_EQ(DRAVDiskPartitionNumGet(row.name, whole, sizeof(whole)), row.num) << row.name;
        EXPECT_STREQ(whole, row.whole) << row.name;
    }
    char buf[32];
    EXPECT_EQ(DRAVDiskPartitionNumRemove("sdga1", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "sdga");
    EXPECT_EQ(DRAVDiskPartitionNumRemove("/dev/sdc12", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/dev/sdc");
    // The name and its end must fit: five bytes do not hold "sdga1".
    EXPECT_EQ(DRAVDiskPartitionNumRemove("sdga1", buf, 5), -1);
    // The room is measured against the full input, not the result: "sdga" and its end would fit in
    // five bytes, yet the call wants six.
    EXPECT_EQ(DRAVDiskPartitionNumRemove("sdga1", buf, 6), 0);

    // The path form adds /dev/ to a bare name, and the name form below strips it from a path.
    EXPECT_EQ(DRAVDiskDevicePartitionPathGet("sdb", 5, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/dev/sdb5");
    EXPECT_EQ(DRAVDiskDevicePartitionNameGet("/dev/sdb", 12, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "sdb12");
    testsupport::LogCapture log;
    // 0 is what DRAVDiskPartitionNumGet returns for a whole disk, so it is refused as a partition
    // to build a name for.
    EXPECT_EQ(DRAVDiskDevicePartitionPathGet("sdb", 0, buf, sizeof(buf)), -1);
    EXPECT_EQ(DRAVDiskDevicePartitionNameGet("dravboot", 1, buf, sizeof(buf)), -1);
    EXPECT_TRUE(log.Has(".*we don't generate dravboot partition name here"));
    // "/dev/sdb5" has nine characters and needs ten bytes.
    EXPECT_EQ(DRAVDiskDevicePartitionPathGet("sdb", 5, buf, 9), -1) << "no room for the end";

    EXPECT_EQ(DRAVDiskSysDevicePathGet(buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/dev/sda1");
    EXPECT_EQ(DRAVDiskFirstDataDevicePathGet(buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/dev/sda3");
    EXPECT_EQ(DRAVDiskSysDevicePathGet(nullptr, 32), -1);
}

// SAS support is on as well, but RAID settles the answer: the same SAS setting without RAID makes
// DRAVDiskSysDevicePathGet fail in the next test.
TEST(DiskName, RaidModelSystemDevices) {
    testsupport::Appliance appliance;
    testsupport::InstallGetKeyValue();
    appliance.Defaults({{"supportraid", "yes"}, {"supportsas", "yes"}});
    char buf[32];
    ASSERT_EQ(DRAVDiskSysDevicePathGet(buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/dev/md0");
    ASSERT_EQ(DRAVDiskFirstDataDevicePathGet(buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/dev/md2");
    // "/dev/md0" fills eight bytes before its terminating zero.
    EXPECT_EQ(DRAVDiskSysDevicePathGet(buf, 8), -1) << "no room for the end";
}

TEST(DiskName, SasModelNames) {
    testsupport::Appliance appliance;
    testsupport::InstallGetKeyValue();
    appliance.Defaults({{"supportsas", "yes"}, {"supportraid", "no"}, {"usbportnum", "2"}});
    char buf[32];
    EXPECT_EQ(DRAVDiskPartitionNumGet("sas12p3", buf, sizeof(buf)), 3);
    EXPECT_STREQ(buf, "sas12");
    EXPECT_EQ(DRAVDiskPartitionNumGet("sas12", buf, sizeof(buf)), 0);
    // A 'p' counts as the partition separator only with a number behind it; otherwise the name is
    // copied unchanged and the call still succeeds.
    for (const char *whole : {"sas1p", "sas1px"}) {
        EXPECT_EQ(DRAVDiskPartitionNumRemove(whole, buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, whole);
    }
    EXPECT_EQ(DRAVDiskPartitionNumRemove("sas12p3", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "sas12");
    // The model picks the separator, not the name: sdb gets a 'p' here, while on a SATA model the
    // same call gives /dev/sdb5.
    EXPECT_EQ(DRAVDiskDevicePartitionPathGet("sdb", 5, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/dev/sdbp5");

    struct {
        const char *name;
        int type;
        int parse;
        DISK_ID id;
    } const rows[] = {
        {"usb2p1", DISK_PORT_USB, 0, {2, 4, 0, 1, 0}},
        {"/dev/usb1", DISK_PORT_USB, 0, {1, 4, 0, 0, 0}},
        {"usb3", DISK_PORT_OTHER, 0, {3, 1, 0, 0, 0}},
        {"iscsi0", DISK_PORT_ISCSI, 0, {0, 1, 0, 0, 0}},
        {"dravboot", DISK_PORT_BOOT, 0, {0, 1, 0, 0, 0}},
        {"foo", DISK_PORT_NONE, 0, {0, 1, 0, 0, 0}},
        // SAS disks are placed through the enclosure records.
        {"sas3p5", DISK_PORT_NONE, -1, {}},
    };
    // With usbportnum 2, usb1 and usb2 are USB disks and usb3 falls to DISK_PORT_OTHER. Unlike hda
    // on a SATA model, the unknown foo still parses with 0, to slot 0 and cnr 1.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::LogCapture log;
        EXPECT_EQ(DRAVExternalDiskPortCheck(row.name), row.type);
        // This has to come before DRAVDiskPathParse, so that only the port check can have written
        // to the log.
        if (row.type == DISK_PORT_NONE && row.parse == 0) {
            EXPECT_TRUE(log.Texts().empty()) << "an unknown name is no error of the SAS parse";
        }
        DISK_ID id = {-9, -9, -9, -9, -9};
        ASSERT_EQ(DRAVDiskPathParse(row.name, &id), row.parse);
        if (row.parse != 0) continue;
        EXPECT_EQ(id.slot, row.id.slot);
        EXPECT_EQ(id.cnr, row.id.cnr);
        EXPECT_EQ(id.port, 0);
        EXPECT_EQ(id.partNum, row.id.partNum);
    }
    testsupport::LogCapture log;
    // Neither RAID nor sda1 applies to a SAS model without RAID, so there is no system device to
    // name.
    EXPECT_EQ(DRAVDiskSysDevicePathGet(buf, sizeof(buf)), -1);
    EXPECT_TRUE(log.Has(".*SAS model should goes here ! .*"));
}

TEST(DiskName, SasParseRefusedOnSataModels) {
    testsupport::Appliance appliance;
    testsupport::LogCapture log;
    int type = 0;
    // The name is well formed; the refusal comes from the model, as supportsas is not set in this
    // test.
    EXPECT_EQ(DRAVDiskSASPathParse("sas1", nullptr, nullptr, nullptr, &type), -1);
    EXPECT_TRUE(log.Has(".*This model doesn't support SAS, don't waste your time"));
}
