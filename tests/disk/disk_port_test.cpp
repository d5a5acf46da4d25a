// Disks of one port type, the numbers of USB and eSATA disks from their GUIDs,
// the container index and shift of a disk, and the hardware-control device.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drav_disk.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/eunit_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/sas_fixture.h"
#include "support/update_fixture.h"

using testsupport::WriteFile;
using Names = std::vector<std::string>;

namespace {

constexpr const char *k3726 = "0x3726";

void SysBlock(const Names &names) {
    testsupport::CoverWithTmpfs("/sys/block");
    for (const auto &n : names) testsupport::MakeDirs("/sys/block/" + n);
}

// Internal sda and sdb, eSATA sde, USB sdq, cache port m (its mask 0), and a
// powered unit on eSATA port g holding sdga and sdgb.
void SataModel(testsupport::Appliance &appliance, testsupport::EunitFixture &fx) {
    appliance.Defaults({{"internalportcfg", "0x3"},
                        {"esataportcfg", "0x50"},
                        {"usbportcfg", "0x10000"},
                        {"cacheportcfg", "0x0"}});
    fx.Chip(3, k3726, "EQ740", "0", "sdga,sdgb", "1", "0x200=0x18\n");
    SysBlock({"sda", "sdb", "sdq", "sde", "sdga", "sdgb", "isda", "dravboot", "loop0"});
}

Names ListOf(DISK_PORT_TYPE type, int *pRc) {
    QLIBSZLIST *list = QLIBCSzListAlloc(512);
    *pRc = DRAVExternalDiskPortEnum(type, &list);
    Names names;
    for (int i = 0; i < list->nItem; ++i) names.emplace_back(QLIBCSzListGet(list, i));
    QLIBCSzListFree(list);
    return names;
}

struct EnumRow {
    DISK_PORT_TYPE type;
    int listRc = 0;
    Names list = {};
    int textRc = 0;
    const char *text = nullptr;  // nullptr: the buffer is left as it was
};

void ExpectEnumRows(const std::vector<EnumRow> &rows) {
    for (const auto &row : rows) {
        SCOPED_TRACE(row.type);
        int rc = -9;
        EXPECT_EQ(ListOf(row.type, &rc), row.list);
        EXPECT_EQ(rc, row.listRc);
        char buf[64];
        strcpy(buf, "untouched");
        EXPECT_EQ(DRAVExternalDiskPortEnumSimple(row.type, buf, sizeof(buf)), row.textRc);
        EXPECT_STREQ(buf, row.text != nullptr ? row.text : "untouched");
    }
}

}  // namespace

TEST(DiskPort, SataEnumerationByType) {
    testsupport::Appliance appliance;
    testsupport::EunitFixture fx;
    SataModel(appliance, fx);
    ExpectEnumRows({
        {.type = DISK_PORT_INTERNAL, .list = {"sda", "sdb"}, .text = "sda sdb "},
        {.type = DISK_PORT_ESATA, .list = {"sde"}, .text = "sde "},
        {.type = DISK_PORT_EUNIT, .list = {"sdga", "sdgb"}, .text = "sdga sdgb "},
        {.type = DISK_PORT_USB, .list = {"sdq"}, .text = "sdq "},
        {.type = DISK_PORT_BOOT, .list = {"dravboot"}, .text = "dravboot "},
        {.type = DISK_PORT_ISCSI, .list = {"isda"}, .text = "isda "},
        // The cache mask is 0: sd* matches, so the text is cleared, and nothing is taken.
        {.type = DISK_PORT_CACHE, .text = ""},
        {.type = DISK_PORT_OTHER, .listRc = -1, .textRc = -1},
        {.type = DISK_PORT_NONE, .listRc = -1, .textRc = -1},
    });
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVExternalDiskPortEnum(9, nullptr), -1);
    EXPECT_TRUE(log.Has(".*device name list can not be NULL"));
    QLIBSZLIST *none = nullptr;
    EXPECT_EQ(DRAVExternalDiskPortEnum(DISK_PORT_INTERNAL, &none), -1);
    EXPECT_EQ(DRAVExternalDiskPortEnumSimple(DISK_PORT_INTERNAL, nullptr, 8), -1);
    EXPECT_TRUE(log.Has(".*return buf can not be NULL"));
    char small[8];
    EXPECT_EQ(DRAVExternalDiskPortEnumSimple(9, small, 8), -1);
    EXPECT_TRUE(log.Has(".*disk port type doesn't exist"));

    // "sda sdb " needs 9 bytes; one short, the second name does not fit and
    // the list ends without a part of it.
    char buf[9];
    EXPECT_EQ(DRAVExternalDiskPortEnumSimple(DISK_PORT_INTERNAL, buf, 9), 0);
    EXPECT_STREQ(buf, "sda sdb ");
    EXPECT_EQ(DRAVExternalDiskPortEnumSimple(DISK_PORT_INTERNAL, buf, 8), -1);
    EXPECT_EQ(QLIBCErrGet(), 0xBE00);
    EXPECT_STREQ(buf, "sda ");

    // No match at all leaves both forms as they were.
    SysBlock({});
    ExpectEnumRows({{.type = DISK_PORT_INTERNAL}});
}

TEST(DiskPort, SasEnumerationByType) {
    testsupport::Appliance appliance;
    testsupport::InstallGetKeyValue();
    appliance.Defaults({{"supportsas", "yes"}, {"supportraid", "yes"}, {"usbportnum", "2"}});
    testsupport::SasTopology sas;
    testsupport::TwoEnclosures(sas);
    SysBlock(
        {"sas1", "sas4", "sas12", "sas20", "sas21", "usb2", "usb3", "iscsi0", "dravboot", "sda"});
    ExpectEnumRows({
        {.type = DISK_PORT_INTERNAL, .list = {"sas1"}, .text = "sas1 "},
        // SAS models have no eSATA ports: nothing listed, and no such type for the text.
        {.type = DISK_PORT_ESATA, .textRc = -1},
        {.type = DISK_PORT_EUNIT, .list = {"sas20", "sas21"}, .text = "sas20 sas21 "},
        {.type = DISK_PORT_USB, .list = {"usb2"}, .text = "usb2 "},
        {.type = DISK_PORT_BOOT, .list = {"dravboot"}, .text = "dravboot "},
        {.type = DISK_PORT_ISCSI, .list = {"iscsi0"}, .text = "iscsi0 "},
        {.type = DISK_PORT_CACHE, .list = {"sas12", "sas4"}, .text = "sas12 sas4 "},
    });

    // The container of a SAS unit disk is its enclosure.
    DISK_ID id = {};
    ASSERT_EQ(DRAVDiskPathParse("sas20", &id), 0);
    int idx = -9, shift = -9;
    ASSERT_EQ(DRAVDiskGetCnrIdxShift(&id, "sas20", &idx, &shift), 0);
    EXPECT_EQ(idx, 2);
    EXPECT_EQ(shift, 1);
}

TEST(DiskPort, GuidNumbers) {
    testsupport::Appliance appliance;
    WriteFile("/tmp/usbguidtab", "sdq=\"GUID-Q\"\nsdr=\"\"\nsds=\"GUID-S\"\n");
    WriteFile("/tmp/esataguidtab", "sde=\"GUID-E\"\n");
    testsupport::MakeDirs("/usr/drav/etc");
    WriteFile("/usr/drav/etc/usbno_guid.map", "1=\"GUID-A\"\n3=\"GUID-Q\"\n");
    WriteFile("/usr/drav/etc/esatano_guid.map", "2=\"GUID-E\"\n");
    struct {
        const char *dev;
        DISK_PORT_TYPE type;
        int rc = -1, number = -1, err = 0;
    } const rows[] = {
        {.dev = "sdq", .type = DISK_PORT_USB, .rc = 0, .number = 3},
        {.dev = "sde", .type = DISK_PORT_ESATA, .rc = 0, .number = 2},
        {.dev = "sdz", .type = DISK_PORT_USB, .err = 0x2000},  // not in the table
        {.dev = "sdr", .type = DISK_PORT_USB, .err = 0x2000},  // empty GUID
        {.dev = "sds", .type = DISK_PORT_USB},                 // in the table, not in the map
        {.dev = "sdq", .type = DISK_PORT_ESATA, .err = 0x2000},
        {.dev = "sdq", .type = DISK_PORT_INTERNAL, .err = 0x2000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.dev) + " " + std::to_string(row.type));
        QLIBCErrSet(0);
        int number = -9;
        EXPECT_EQ(DRAVDiskDevGetPostfixNumber(row.dev, &number, row.type), row.rc);
        EXPECT_EQ(number, row.number);
        EXPECT_EQ(QLIBCErrGet(), row.err);
    }
    int number = -9;
    EXPECT_EQ(DRAVDiskDevGetPostfixNumber(nullptr, &number, DISK_PORT_USB), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(DRAVDiskGUIDGetPostfixNumber("GUID-A", nullptr, DISK_PORT_USB), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVDiskGUIDGetPostfixNumber("GUID-A", &number, DISK_PORT_CACHE), -1);
    EXPECT_TRUE(log.Has(".*DISK_PORT_TYPE unsupported 7"));
    // A GUID under two keys: the one met first in slot order wins, whichever that is.
    WriteFile("/usr/drav/etc/usbno_guid.map", "4=\"GUID-T\"\n5=\"GUID-T\"\n");
    ASSERT_EQ(DRAVDiskGUIDGetPostfixNumber("GUID-T", &number, DISK_PORT_USB), 0);
    QLIBSZHASH *hash = QLIBCSzHashAlloc(512);
    ASSERT_GE(QLIBCFileGetPair("/usr/drav/etc/usbno_guid.map", &hash), 0);
    int first = -1;
    for (int i = 0; i < hash->nSlot && first < 0; ++i)
        if (hash->slot[i].key != nullptr) first = atoi(hash->slot[i].key);
    QLIBCSzHashFree(hash);
    EXPECT_EQ(number, first);
}

TEST(DiskPort, ContainerIndexAndShift) {
    testsupport::Appliance appliance;
    testsupport::EunitFixture fx;
    SataModel(appliance, fx);
    // An unpowered unit before the powered one holds a disk of the same name:
    // it is skipped.
    fx.Chip(2, k3726, "EQ740", "0", "sdgb", "1", "0x200=0x1b\n");
    int idx = -9, shift = -9;
    DISK_ID internal = {3, DISK_CNR_INTERNAL, 0, 0, 0};
    ASSERT_EQ(DRAVDiskGetCnrIdxShift(&internal, "sdc", &idx, &shift), 0);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(shift, 3);
    DISK_ID unit = {};
    ASSERT_EQ(DRAVDiskPathParse("sdgb2", &unit), 0);
    ASSERT_EQ(DRAVDiskGetCnrIdxShift(&unit, "sdgb2", &idx, &shift), 0);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(shift, 2);
    ASSERT_EQ(DRAVDiskGetCnrIdxShift(&unit, "/dev/sdga", &idx, &shift), 0);
    EXPECT_EQ(shift, 1);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVDiskGetCnrIdxShift(&unit, "sdgc", &idx, &shift), -1);
    EXPECT_TRUE(log.Has(".*Cant't find the location of /dev/sdgc"));
    EXPECT_EQ(DRAVDiskGetCnrIdxShift(nullptr, "sdgc", &idx, &shift), -1);
    EXPECT_TRUE(log.Has(".*bad paramters"));
}

TEST(DiskPort, ContainerOfAUnitDiskWithoutUnits) {
    testsupport::Appliance appliance;
    testsupport::EunitFixture fx(0);
    SataModel(appliance, fx);
    DISK_ID unit = {};
    ASSERT_EQ(DRAVDiskPathParse("sdga", &unit), 0);
    testsupport::LogCapture log;
    int idx = -9, shift = -9;
    EXPECT_EQ(DRAVDiskGetCnrIdxShift(&unit, "sdga", &idx, &shift), -1);
    EXPECT_TRUE(log.Has(".*Failed to enum ebox"));
}

TEST(DiskPort, BiosOpen) {
    testsupport::MachineFixture machine;
    EXPECT_EQ(DRAVBiosOpen(), -1) << "no device";
    testsupport::MakeDirs("/.machine-fixture/dev");
    WriteFile("/.machine-fixture/dev/dravbios", "");
    int fd = DRAVBiosOpen();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDWR);
    close(fd);
}
