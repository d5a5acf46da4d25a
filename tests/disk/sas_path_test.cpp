// SAS disk names placed by the live sysfs walk, by the cached enclosure list
// and by the enclosure snapshot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drav_disk.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/sas_fixture.h"

using testsupport::SasTopology;
using testsupport::WriteFile;

namespace {

void SasModel(testsupport::Appliance &appliance) {
    testsupport::InstallGetKeyValue();
    appliance.Defaults({{"supportsas", "yes"}, {"supportraid", "yes"}, {"usbportnum", "2"}});
}

struct Place {
    const char *name;
    int type, slot = 0, part = 0, enclosure = 0, cnr;
};

const Place kPlaces[] = {
    {.name = "sas1", .type = DISK_PORT_INTERNAL, .slot = 1, .enclosure = 1, .cnr = 1},
    {.name = "/dev/sas4", .type = DISK_PORT_CACHE, .slot = 11, .enclosure = 1, .cnr = 32},
    {.name = "sas12p3", .type = DISK_PORT_CACHE, .slot = 12, .part = 3, .enclosure = 1, .cnr = 32},
    {.name = "sas20", .type = DISK_PORT_EUNIT, .slot = 1, .enclosure = 2, .cnr = 2},
    {.name = "/dev/sas21p2",
     .type = DISK_PORT_EUNIT,
     .slot = 12,
     .part = 2,
     .enclosure = 2,
     .cnr = 2},
};

// Every disk of TwoEnclosures placed without an enclosure-id pointer (the live
// walk) and with it (DRAVDiskPathParse: the cached list), or from the snapshot
// when the live state cannot place them.
void ExpectEveryPlace() {
    for (const Place &p : kPlaces) {
        SCOPED_TRACE(p.name);
        int type = -9, slot = -9, part = -9;
        ASSERT_EQ(DRAVDiskSASPathParse(p.name, &slot, nullptr, &part, &type), 0);
        EXPECT_EQ(type, p.type);
        EXPECT_EQ(slot, p.slot);
        EXPECT_EQ(part, p.part);
        EXPECT_EQ(DRAVExternalDiskPortCheck(p.name), p.type);
        DISK_ID id = {-9, -9, -9, -9, -9};
        ASSERT_EQ(DRAVDiskPathParse(p.name, &id), 0);
        EXPECT_EQ(id.slot, p.slot);
        EXPECT_EQ(id.cnr, p.cnr);
        EXPECT_EQ(id.partNum, p.part);
        EXPECT_EQ(id.enclosureId, p.enclosure);
        EXPECT_EQ(id.port, 0);
    }
}

}  // namespace

TEST(SasPath, LiveWalkAndListMethodPlaceEveryDisk) {
    testsupport::Appliance appliance;
    SasModel(appliance);
    SasTopology sas;
    testsupport::TwoEnclosures(sas);
    ExpectEveryPlace();
    // Names of other kinds are placed without enclosures.
    const Place others[] = {
        {.name = "usb2p1", .type = DISK_PORT_USB, .slot = 2, .part = 1, .cnr = 4},
        {.name = "usb3", .type = DISK_PORT_OTHER, .slot = 3, .cnr = 1},
        {.name = "iscsi0", .type = DISK_PORT_ISCSI, .cnr = 1},
        {.name = "dravboot", .type = DISK_PORT_BOOT, .cnr = 1},
    };
    for (const Place &p : others) {
        DISK_ID id = {-9, -9, -9, -9, -9};
        ASSERT_EQ(DRAVDiskPathParse(p.name, &id), 0) << p.name;
        EXPECT_EQ(DRAVExternalDiskPortCheck(p.name), p.type) << p.name;
        EXPECT_EQ(id.slot, p.slot) << p.name;
        EXPECT_EQ(id.cnr, p.cnr) << p.name;
    }
    // An enclosure without an id still places its disk.
    WriteFile("/tmp/sas_enclosure_id_mapping", "/dev/sg3=\"1\"\n");
    testsupport::LogCapture log;
    int type = 0, slot = 0, enclosure = -9;
    ASSERT_EQ(DRAVDiskSASPathParse("sas20", &slot, &enclosure, nullptr, &type), 0);
    EXPECT_EQ(enclosure, 0);
    EXPECT_EQ(slot, 1);
    EXPECT_TRUE(log.Has(".*failed to get enclosure id:500605b000000200, disk name:sas20"));
}

TEST(SasPath, SnapshotWhenTheLiveStateCannotPlaceTheDisk) {
    testsupport::Appliance appliance;
    SasModel(appliance);
    // The snapshot another program wrote while both enclosures were there.
    std::string snapshot;
    {
        SasTopology sas;
        testsupport::TwoEnclosures(sas);
        void *buf = nullptr;
        int size = DRAVEnclosureSerializedListGet(&buf);
        ASSERT_GT(size, 0);
        snapshot.resize(static_cast<size_t>(size));
        int n = EnclosureListSerializedToOffsets(static_cast<ENCLOSURE_LIST *>(buf),
                                                 snapshot.data(), size);
        free(buf);
        ASSERT_GT(n, 0);
        snapshot.resize(static_cast<size_t>(n));
    }
    // Now the sysfs tree is gone: the live walk and the list both fail.
    testsupport::CoverWithTmpfs("/sys/class");
    testsupport::LogCapture log;
    int type = 0, slot = 0;
    EXPECT_EQ(DRAVDiskSASPathParse("sas21", &slot, nullptr, nullptr, &type), -1);
    EXPECT_TRUE(log.Has(".*failed to use glob to find disk path:.*block:sas21"));
    EXPECT_TRUE(
        log.Has(".*failed to get disk info from current enclosure status, try snapshot, sas21"));
    EXPECT_TRUE(log.Has(".*failed to get enclosure snap shot list, sas21"));
    EXPECT_TRUE(log.Has(".*failed to get disk info from snapshot, sas21"));

    WriteFile("/tmp/.encSnapShot", snapshot);
    ExpectEveryPlace();
    log.Clear();
    EXPECT_EQ(DRAVDiskSASPathParse("sas7", &slot, nullptr, nullptr, &type), -1);
    EXPECT_TRUE(log.Has(".*failed to get enclosure info by disk id from snapshot, sas7"));
}

TEST(SasPath, NamesThatCannotBePlaced) {
    testsupport::Appliance appliance;
    SasModel(appliance);
    SasTopology sas;
    testsupport::TwoEnclosures(sas);
    testsupport::LogCapture log;
    int type = 0, slot = 0, enclosure = 0;
    // A pattern character would let the walk match another disk's entry.
    EXPECT_EQ(DRAVDiskSASPathParse("sas*", &slot, nullptr, nullptr, &type), -1);
    EXPECT_TRUE(log.Has(".*failed to use glob to find disk path:.*block:sas\\*"));
    // A disk in no enclosure.
    EXPECT_EQ(DRAVDiskSASPathParse("sas9", &slot, &enclosure, nullptr, &type), -1);
    EXPECT_TRUE(log.Has(".*failed to get enclosure info by disk id, sas9"));
    EXPECT_EQ(DRAVDiskSASPathParse("sasx", &slot, &enclosure, nullptr, &type), -1);
    EXPECT_EQ(DRAVDiskSASPathParse("sas1", &slot, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}
