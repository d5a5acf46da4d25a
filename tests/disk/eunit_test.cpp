// Expansion units: the support test, chip handles of both families, the host
// semaphore, enumeration and merging into units, the unit of a disk and its
// slot in the disk's place, and the operations of units and chips.
#include <sys/sem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav_disk.h"
#include "support/appliance.h"
#include "support/eunit_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"

using testsupport::EunitFixture;
using testsupport::WriteFile;
using Texts = std::vector<std::string>;

namespace {

// The chip family is chosen by this text from the host's deviceid entry, and the family decides
// which functions fill the handle's slots.
constexpr const char *k3726 = "0x3726";
constexpr const char *k9705 = "0x9705";

// A chip handle set up from host N; the test fails when there is none.
struct Chip {
    // Starts zeroed, so a slot that the setup does not fill stays null and can be told apart from
    // a filled one.
    EBOX_HANDLE h{};
    explicit Chip(unsigned n) {
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed setup is
        // recorded here and the test runs on with what the handle then holds.
        EXPECT_EQ(DRAVEBoxHandleGet(EunitFixture::Dir(n).c_str(), &h, static_cast<int>(n)), 1);
    }
};

// The enumerated units, freed at the end.
struct Units {
    // Must be declared before count: members are initialised in this order, and count's
    // initialiser stores the list here. In the other order the null would overwrite the enumerated
    // list.
    EBOX_HOST_INFO *list = nullptr;
    int count;
    Units() : count(DRAVEBoxHostInfoEnum(&list)) {}
    // Runs whatever count says, because a list can hold chip records while the number of units is
    // 0. It also passes null on when nothing was found.
    ~Units() { DRAVEBoxHostInfoFree(list); }
    Texts Disks(const EBOX_HOST_INFO *u) const {
        Texts out;
        for (int i = 0; i < u->disks->nItem; ++i) out.push_back(QLIBCSzListGet(u->disks, i));
        return out;
    }
    // The unit's own handle is not a chip; its chips hang behind it, so the walk starts at next. A
    // unit of one chip still has one entry.
    std::vector<int> ChainHosts(const EBOX_HOST_INFO *u) const {
        std::vector<int> out;
        for (const EBOX_HANDLE *c = u->handle.next; c != nullptr; c = c->next)
            out.push_back(c->host);
        return out;
    }
};

int SemValue(int host) {
    // Without IPC_CREAT this finds an existing set and creates none, so looking at a host cannot
    // change what is tested. A value of 1 means the lock is free and 0 that it is held.
    int id = semget(0x10953726 + host, 1, 0);
    return id < 0 ? -1 : semctl(id, 0, GETVAL);
}

}  // namespace

TEST(EunitSupport, OnlyAPositiveAnswerIsKept) {
    EunitFixture fx(-1);
    auto asked = [&] {
        int n = 0;
        // The comparison is made before the addition, so each matching line adds 1.
        for (const auto &line : fx.Calls()) n += line == "ioctl /dev/dravbios 0x80044b29";
        return n;
    };
    // Holds just as long as no positive answer is cached yet, so no supported chip may be queried
    // before this in the same test.
    EXPECT_EQ(DRAVEBoxIsSupported(), 0);  // no device
    for (int answer : {0, 3}) {
        fx.SupportAnswer(answer);
        EXPECT_EQ(DRAVEBoxIsSupported(), 0) << answer;
    }
    // The attempt without a device and the answers 0 and 3 make three requests.
    EXPECT_EQ(asked(), 3) << "every refusal is asked again";
    fx.SupportAnswer(2);
    EXPECT_EQ(DRAVEBoxIsSupported(), 1);
    // The device now refuses, so the next call can give 1 only from the kept answer, and the count
    // stays at 4.
    fx.SupportAnswer(0);
    EXPECT_EQ(DRAVEBoxIsSupported(), 1);
    EXPECT_EQ(asked(), 4) << "the positive answer is cached";
}

TEST(EunitHandle, SlotsByFamilyModelAndPlace) {
    EunitFixture fx;
    // Flags default to false, so a row names just the slots it expects. One flag can stand for
    // several slots, as anySlot does for ReadGPIO, MaxDiskGet and Wait. EMID 0 carries the
    // unit-wide functions; a further chip of EV9544rp gets the basic ones, while EQ740 with EMID 1
    // gets a handle with none of the tested slots.
    struct Row {
        const char *deviceId, *unique, *emid;
        bool anySlot = false, fanSpeed = false, redundantPower = false, powerBtn = false,
             deepSleep = false, diskLight = false;
        bool multiFan = false;  // WhichFanErr is the multi-fan form (3726/3826 only)
    } const rows[] = {
        {.deviceId = k3726, .unique = "EQ740", .emid = "0", .anySlot = true, .fanSpeed = true},
        {.deviceId = "0x3826",
         .unique = "EQ743",
         .emid = "0",
         .anySlot = true,
         .fanSpeed = true,
         .powerBtn = true,
         .multiFan = true},
        {.deviceId = k3726,
         .unique = "EQ343",
         .emid = "0",
         .anySlot = true,
         .fanSpeed = true,
         .powerBtn = true},
        {.deviceId = k3726,
         .unique = "EV9544",
         .emid = "0",
         .anySlot = true,
         .fanSpeed = true,
         .redundantPower = true,
         .multiFan = true},
        {.deviceId = k3726, .unique = "EV9544rp", .emid = "1", .anySlot = true},
        {.deviceId = k3726, .unique = "EQ740", .emid = "1"},
        {.deviceId = k9705,
         .unique = "EV643",
         .emid = "0",
         .anySlot = true,
         .fanSpeed = true,
         .powerBtn = true,
         .deepSleep = true,
         .diskLight = true},
        {.deviceId = k9705,
         .unique = "EV9547",
         .emid = "0",
         .anySlot = true,
         .fanSpeed = true,
         .redundantPower = true,
         .powerBtn = true,
         .deepSleep = true,
         .diskLight = true},
        {.deviceId = k9705, .unique = "EV9547rp", .emid = "2", .anySlot = true, .diskLight = true},
        {.deviceId = k9705, .unique = "EV643", .emid = "1"},
        // Models the family does not know: one chip, the family's own forms.
        {.deviceId = k3726, .unique = "EV643", .emid = "0", .anySlot = true, .fanSpeed = true},
        {.deviceId = k3726, .unique = "EV643", .emid = "1"},
        {.deviceId = k9705,
         .unique = "EQ743",
         .emid = "0",
         .anySlot = true,
         .fanSpeed = true,
         .powerBtn = true,
         .deepSleep = true,
         .diskLight = true},
    };
    unsigned n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.deviceId) + " " + r.unique + " EMID " + r.emid);
        // Each row gets its own host number, so neither files nor semaphore carry over, and host 1
        // is still there for the port multiplier check at the end.
        fx.Chip(++n, r.deviceId, r.unique, r.emid, "sdga,sdgb");
        Chip c(n);
        const EBOX_SLOTS &o = c.h.ops;
        EXPECT_EQ(c.h.host, static_cast<int>(n));
        EXPECT_EQ(c.h.gpioPath, EunitFixture::Dir(n) + "drav_pm_gpio");
        EXPECT_EQ(c.h.infoPath, EunitFixture::Dir(n) + "drav_pm_info");
        EXPECT_GE(c.h.Semid, 0);
        EXPECT_EQ(o.ReadGPIO != nullptr, r.anySlot);
        EXPECT_EQ(o.MaxDiskGet != nullptr, r.anySlot);
        EXPECT_EQ(o.Wait != nullptr, r.anySlot);
        EXPECT_EQ(o.FanSpeedGet != nullptr, r.fanSpeed);
        EXPECT_EQ(o.PowerControl != nullptr, r.fanSpeed);
        EXPECT_EQ(o.RedundantPowerStatGet != nullptr, r.redundantPower);
        EXPECT_EQ(o.PSUBuzzerMute != nullptr, r.redundantPower);
        EXPECT_EQ(o.IsPowerBtnDisabled != nullptr, r.powerBtn);
        EXPECT_EQ(o.SwitchModeGet != nullptr, r.powerBtn);
        EXPECT_EQ(o.DeepSleepLedCtl != nullptr, r.deepSleep);
        EXPECT_EQ(o.LedDiskLight != nullptr, r.diskLight);
        // No chip handle in the table fills these two. IsSupportPowerBtnDisable is found on the
        // unit handle, where the merging test calls it.
        EXPECT_EQ(o.WritePreHook, nullptr);
        EXPECT_EQ(o.IsSupportPowerBtnDisable, nullptr);
        // The 9705 family has its own form of this function, and chips without the fan slots are
        // left out, so the comparison is made for the first chip of 3726 and 3826 units.
        if (r.fanSpeed && std::string(r.deviceId) != k9705) {
            EXPECT_EQ(o.WhichFanErr == DRAVEBox3xxxWhichFanErr, r.multiFan);
        }
    }
    // No handle: an empty disk list, an unknown chip, a missing key, no support.
    fx.Chip(20, k3726, "EQ740", "0", "");
    fx.Chip(21, "0x1234", "EQ740", "0", "sdga");
    fx.Host(22, {{"deviceid", k3726}, {"EMID", "0"}, {"drav_device_list", "/dev/sdga"}});
    for (unsigned bad : {20u, 21u, 22u}) {
        // Left uninitialised, so after a refused setup nothing but the return value may be looked
        // at.
        EBOX_HANDLE h;
        EXPECT_EQ(DRAVEBoxHandleGet(EunitFixture::Dir(bad).c_str(), &h, static_cast<int>(bad)), 0)
            << bad;
    }
    EXPECT_EQ(DRAVEBoxHostIsPortMultiplier(1), 1);
    // Host 20 exists but lists no disk, which counts the same as host 99, which does not exist.
    EXPECT_EQ(DRAVEBoxHostIsPortMultiplier(20), 0);
    EXPECT_EQ(DRAVEBoxHostIsPortMultiplier(99), 0);
    EXPECT_EQ(DRAVEBoxHandleGet(nullptr, nullptr, 1), 0);
}

TEST(EunitHandle, ModelNamesAndCounts) {
    EunitFixture fx;
    // The full name is Dravonix- and the Unique text when the chip's family knows the model, and
    // Unknown otherwise; both counts are then -1. The families have separate tables: EV643 is
    // known to 9705 but not to 3726, and EV9544 is unknown to 9705. The Unique text has to match
    // in full, so EQ74 is unknown although EQ740 exists.
    struct Row {
        const char *deviceId, *unique, *full;
        int disks, fans;
    } const rows[] = {
        {.deviceId = k3726,
         .unique = "EV9544rp",
         .full = "Dravonix-EV9544rp",
         .disks = 3,
         .fans = 4},
        {.deviceId = k3726, .unique = "EV6", .full = "Dravonix-EV6", .disks = 4, .fans = 1},
        {.deviceId = k3726, .unique = "EQ7", .full = "Dravonix-EQ7", .disks = 5, .fans = 1},
        {.deviceId = "0x3826", .unique = "EQ743", .full = "Dravonix-EQ743", .disks = 5, .fans = 2},
        {.deviceId = k3726, .unique = "EQ343", .full = "Dravonix-EQ343", .disks = 2, .fans = 1},
        {.deviceId = k3726, .unique = "EV643", .full = "Unknown", .disks = -1, .fans = -1},
        {.deviceId = k3726, .unique = "EQ74", .full = "Unknown", .disks = -1, .fans = -1},
        {.deviceId = k9705, .unique = "EV643", .full = "Dravonix-EV643", .disks = 4, .fans = 3},
        {.deviceId = k9705,
         .unique = "EV9547rp",
         .full = "Dravonix-EV9547rp",
         .disks = 3,
         .fans = 4},
        {.deviceId = k9705, .unique = "EV9544", .full = "Unknown", .disks = -1, .fans = -1},
    };
    unsigned n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.deviceId) + " " + r.unique);
        fx.Chip(++n, r.deviceId, r.unique, "0", "sdga");
        Chip c(n);
        EXPECT_STREQ(c.h.ops.UniqueGet(&c.h), r.full);
        EXPECT_EQ(c.h.ops.MaxDiskGet(&c.h), r.disks);
        EXPECT_EQ(c.h.ops.FanCountGet(&c.h), r.fans);
    }
    {
        // A name that begins several models' names counts as the first of them.
        static const char *name;
        Chip c(1);
        // The counts ask for the name through this slot, so replacing it feeds them names that no
        // info file could produce.
        c.h.ops.UniqueGet = [](EBOX_HANDLE *) { return name; };
        // The given name has to be a beginning of a model's full name, not the other way round.
        // Dravonix-EV9 begins an EV9 model and gives 3 disks and 4 fans, while Dravonix-EQ7400 is
        // longer than Dravonix-EQ740 and matches nothing.
        const struct {
            const char *name;
            int disks, fans;
        } prefixes[] = {{"Dravonix-EV", 4, 1},
                        {"Dravonix-EV64", 4, 1},
                        {"Dravonix-EV9", 3, 4},
                        {"Dravonix-EQ74", 5, 1},
                        {"", 5, 1},
                        {"Dravonix-EQ7400", -1, -1}};
        for (const auto &p : prefixes) {
            name = p.name;
            EXPECT_EQ(c.h.ops.MaxDiskGet(&c.h), p.disks) << p.name;
            EXPECT_EQ(c.h.ops.FanCountGet(&c.h), p.fans) << p.name;
        }
    }
    // A chip in error handling, or with a strange error state, has no count.
    Chip c(1);
    // The handle is already set up, so this works because the error state is read from the info
    // file at each call.
    WriteFile(c.h.infoPath, "Unique=EQ740\nerror_handle=yes\n");
    int inError = 0;
    // The return value tells whether the state could be read and inError holds the state itself,
    // so a caller has to look at both.
    EXPECT_EQ(DRAVEBoxHostInfoErrorProcessGet(&c.h, &inError), 1);
    EXPECT_EQ(inError, 1);
    EXPECT_EQ(c.h.ops.MaxDiskGet(&c.h), -1);
    testsupport::LogCapture log;
    WriteFile(c.h.infoPath, "Unique=EQ740\nerror_handle=maybe\n");
    EXPECT_EQ(DRAVEBoxHostInfoErrorProcessGet(&c.h, &inError), 0);
    EXPECT_TRUE(log.Has(".*value of \\[error_handle\\] is \\[maybe\\]\\. Not right"));
    // A state that cannot be understood counts as a reason to refuse, so the count is not taken
    // from the model table.
    EXPECT_EQ(c.h.ops.MaxDiskGet(&c.h), -1);
    WriteFile(c.h.infoPath, "Unique=EQ740\n");
    EXPECT_EQ(DRAVEBoxHostInfoErrorProcessGet(&c.h, &inError), 0) << "absent key";
    char buf[32];
    EXPECT_EQ(DRAVEBoxHostInfoDeviceEMIDGet(&c.h, buf, sizeof(buf)), 0);
    EXPECT_TRUE(log.Has(".*Failed to get EMID of host 1"));
    // EQ740 would fit into 31 bytes, so it is the size itself that is refused, not the length of
    // the text.
    EXPECT_EQ(DRAVEBoxHostInfoDeviceUniqueGet(&c.h, buf, 31), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

TEST(EunitHandle, HostSemaphore) {
    EunitFixture fx;
    fx.Chip(4, k3726, "EQ740", "0", "sdga");
    // Another program made host 5's set and holds it now: its value stays 0.
    int other = semget(0x10953726 + 5, 1, IPC_CREAT | 0666);
    ASSERT_GE(other, 0);
    // Value 0 means held. Setting up host 5 must not raise it to 1, since that would release a
    // lock another program holds.
    ASSERT_EQ(semctl(other, 0, SETVAL, 0), 0);
    fx.Chip(5, k3726, "EQ740", "0", "sdgb");
    Chip c4(4), c5(5);
    EXPECT_EQ(SemValue(4), 1);
    EXPECT_EQ(c5.h.Semid, other);
    EXPECT_EQ(SemValue(5), 0);
    // Wait is tried on host 4 alone: on host 5, whose value stays 0, it would block with nobody to
    // signal.
    EXPECT_EQ(DRAVEBox3xxxWait(&c4.h), 1);
    EXPECT_EQ(SemValue(4), 0);
    EXPECT_EQ(DRAVEBox3xxxSignal(&c4.h), 1);
    EXPECT_EQ(SemValue(4), 1);
    // A handle without a set obtains it at its first use.
    c4.h.Semid = -1;
    EXPECT_EQ(DRAVEBox3xxxWait(&c4.h), 1);
    EXPECT_EQ(c4.h.Semid, semget(0x10953726 + 4, 1, 0));
    EXPECT_EQ(DRAVEBox3xxxSignal(&c4.h), 1);
    testsupport::LogCapture log;
    // 0x7ffffff is the 134217727 in the message, and errno 22 is EINVAL on Linux. Since the id is
    // not -1, it is used as it stands instead of being looked up again.
    c4.h.Semid = 0x7ffffff;  // a set that does not exist
    EXPECT_EQ(DRAVEBox3xxxWait(&c4.h), 0);
    EXPECT_TRUE(log.Has(".*semop fail semid 134217727 errno 22\\s*"));
}

TEST(EunitHandle, GpioFrame) {
    EunitFixture fx;
    fx.Chip(4, k3726, "EQ740", "0", "sdga", "1", "0x200=0x1b\n");
    Chip c(4);
    unsigned v = 7;
    // There is no register 0 to read, so the call fails before it writes a request or takes the
    // lock.
    EXPECT_EQ(DRAVEBoxGPIOInfoGet(0, &c.h, &v, 1), 0);
    EXPECT_EQ(DRAVEBoxGPIOInfoGet(4, &c.h, nullptr, 1), 0);
    EXPECT_TRUE(fx.GpioWrites(4).empty()) << "register 0 touches nothing";
    EXPECT_EQ(DRAVEBoxGPIOInfoGet(4, &c.h, &v, 1), 1);
    EXPECT_EQ(v, 0x1bu);
    // A read is a write of the register's code followed by reading the answer. On this family the
    // code is the number times 0x80, so register 4 is 0x200.
    EXPECT_EQ(fx.GpioWrites(4), (Texts{"0x200"}));
    EXPECT_EQ(SemValue(4), 1) << "the lock is given back";
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVEBoxGPIOInfoGet(3, &c.h, &v, 1), 0) << "no answer to register 3";
    EXPECT_TRUE(log.Has(".*Read GPIO fail"));
    EXPECT_EQ(QLIBCErrGet(), 0x2A00);
    // A lock kept after a failed read would block the next access to this host for good.
    EXPECT_EQ(SemValue(4), 1) << "given back after a failed read too";
    // For writing, register 0 is accepted and the value goes out as it is, without a register
    // code.
    EXPECT_EQ(DRAVEBoxGPIOInfoSet(0, &c.h, 0x1f, 1), 1);
    EXPECT_EQ(fx.GpioWrites(4).back(), "0x1f");
    // A handle without slots reads nothing and leaves the value.
    EBOX_HANDLE bare{};
    v = 9;
    EXPECT_EQ(DRAVEBoxGPIOInfoGet(4, &bare, &v, 1), 1);
    EXPECT_EQ(v, 9u);
    EXPECT_EQ(DRAVEBoxGPIOInfoSet(0, nullptr, 1, 0), 0);
}

TEST(EunitUnits, EnumerationAndMerging) {
    EunitFixture fx;
    {
        Units none;
        EXPECT_EQ(none.count, 0);
        EXPECT_EQ(none.list, nullptr);
    }
    // Only further chips: no unit, the chip records stay in the list.
    fx.Chip(3, k3726, "EV9544", "1", "sdhd,sdhe,sdhf");
    {
        Units loose;
        EXPECT_EQ(loose.count, 0);
        // A count of 0 can come with a list that must still be freed.
        ASSERT_NE(loose.list, nullptr);
        EXPECT_EQ(loose.list->host, 3);
        EXPECT_EQ(loose.Disks(loose.list), (Texts{"/dev/sdhd", "/dev/sdhe", "/dev/sdhf"}));
    }
    // One three-chip unit seen as EMID 0, 2, 1; host 3 (EMID 1) joins by
    // port_no since no unit has its sata_host.
    fx.Chip(2, k3726, "EV9544", "0", "sdha,sdhb,sdhc", "7");
    fx.Chip(12, k3726, "EV9544", "2", "sdhg,sdhh,sdhi", "7");
    // A single-chip unit; a plain host and a chip without disks in between.
    fx.Host(10, {{"vendorid", "0x1b4b"},
                 {"deviceid", k9705},
                 {"EMID", "0"},
                 {"Unique", "EV643"},
                 {"drav_device_list", "/dev/sdia,/dev/sdib,/dev/sdic,/dev/sdid"},
                 {"deepsleep_support", "yes"},
                 {"sata_host", "8"},
                 {"port_no", "2"}});
    // A plain host directory without the info files must be passed over, not end the enumeration.
    testsupport::MakeDirs(EunitFixture::Dir(0));
    fx.Chip(11, k3726, "EQ740", "0", "");
    // A unit's number is the place, counted from 1, of the item its disk name begins with: sdha
    // begins with sdh, the second item, so that unit gets 2.
    WriteFile("/tmp/eunitseq", "eunitseq=\"sdg,sdh\"\n");
    Units u;
    ASSERT_EQ(u.count, 2);
    // In host name order: host10 before host2.
    EBOX_HOST_INFO *first = u.list, *second = u.list->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(first->host, 10);
    EXPECT_EQ(first->seq, 0) << "sdia matches no item";
    EXPECT_EQ(u.ChainHosts(first), (std::vector<int>{10}));
    EXPECT_STREQ(first->deviceid, k9705);
    EXPECT_EQ(first->deepSleep, 1);
    EXPECT_EQ(u.Disks(first), (Texts{"/dev/sdia", "/dev/sdib", "/dev/sdic", "/dev/sdid"}));
    EXPECT_STREQ(first->dir, "/sys/class/scsi_host/host10/");
    EXPECT_EQ(second->host, 2);
    EXPECT_EQ(second->seq, 2);
    EXPECT_STREQ(second->vendorid, "0x1095");
    EXPECT_EQ(second->deepSleep, 0);
    // The chain is in EMID order: hosts 2, 3 and 12 have EMID 0, 1 and 2. The disk list follows
    // it, so a disk's index in the unit leads to its chip, three disks to a chip.
    EXPECT_EQ(u.ChainHosts(second), (std::vector<int>{2, 3, 12}));
    EXPECT_EQ(u.Disks(second),
              (Texts{"/dev/sdha", "/dev/sdhb", "/dev/sdhc", "/dev/sdhd", "/dev/sdhe", "/dev/sdhf",
                     "/dev/sdhg", "/dev/sdhh", "/dev/sdhi"}));
    EXPECT_STREQ(second->handle.ops.UniqueGet(&second->handle), "Dravonix-EV9544");
    // The disks of the chips are added up, 3 * 3 = 9, while the 4 fans belong to the unit and are
    // not multiplied.
    EXPECT_EQ(second->handle.ops.MaxDiskGet(&second->handle), 9);
    EXPECT_EQ(second->handle.ops.FanCountGet(&second->handle), 4);
    // This agrees with the handle table, where EV9544 on 3726 has no power button functions and
    // EV643 on 9705 has them.
    EXPECT_EQ(second->handle.ops.IsSupportPowerBtnDisable(&second->handle), 0);
    EXPECT_EQ(first->handle.ops.IsSupportPowerBtnDisable(&first->handle), 1);
    char path[128];
    // Nine paths of 9 characters with 8 commas make 89 characters, which fit into the 128 with the
    // end mark.
    EXPECT_EQ(second->handle.ops.DiskPathGet(&second->handle, path, sizeof(path)), 1);
    EXPECT_STREQ(path,
                 "/dev/sdha,/dev/sdhb,/dev/sdhc,/dev/sdhd,/dev/sdhe,/dev/sdhf,/dev/sdhg,/dev/"
                 "sdhh,/dev/sdhi");
    // Without a sequence file every unit is number 1.
    WriteFile("/tmp/eunitseq", "");
    Units plain;
    ASSERT_EQ(plain.count, 2);
    EXPECT_EQ(plain.list->seq, 1);
    EXPECT_EQ(plain.list->next->seq, 1);
    // A missing output pointer gives -1, so it cannot be taken for a system without units.
    EXPECT_EQ(DRAVEBoxHostInfoEnum(nullptr), -1);
}

TEST(EunitUnits, DiskUnitNameAndDiskPlace) {
    testsupport::Appliance appliance;
    // The port settings are bit masks: 0x40 is bit 6, and sdg is the disk name with index 6, so it
    // belongs to eSATA and becomes slot 7 in the table below.
    appliance.Defaults(
        {{"internalportcfg", "0xF"}, {"esataportcfg", "0x40"}, {"usbportcfg", "0x300"}});
    EunitFixture fx;
    fx.Chip(3, k3726, "EQ740", "0", "sdga,sdgb,sdgc");
    char name[32] = "untouched";
    // The return value is the disk's place in the unit counted from 0, so sdgc gives 2, while
    // DISK_ID counts slots from 1 and gives 3 for the same disk.
    EXPECT_EQ(DRAVEBoxDiskUnitNameGet("/dev/sdgc", name, sizeof(name)), 2);
    EXPECT_STREQ(name, "EQ740-1");
    // The name is reset so that the check after the failing calls can show that they did not write
    // to it.
    strcpy(name, "untouched");
    EXPECT_EQ(DRAVEBoxDiskUnitNameGet("sdgc", name, sizeof(name)), -1) << "paths as listed";
    EXPECT_EQ(DRAVEBoxDiskUnitNameGet("/dev/sdgd", name, sizeof(name)), -1);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(DRAVEBoxDiskUnitNameGet(nullptr, name, sizeof(name)), -1);
    struct {
        const char *disk;
        int slot, port, partNum;
    } const rows[] = {
        {"sdga", 1, 7, 0},  {"/dev/sdgb", 2, 7, 0}, {"sdgc2", 3, 7, 2},
        {"sdgb1", 2, 7, 1}, {"sdg", 7, 0, 0},  // the disk on the port itself: eSATA
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.disk);
        // A fresh zeroed id for each row keeps fields of the row before from passing a check.
        DISK_ID id{};
        ASSERT_EQ(DRAVDiskPathParse(r.disk, &id), 0);
        EXPECT_EQ(id.slot, r.slot);
        EXPECT_EQ(id.port, r.port);
        EXPECT_EQ(id.partNum, r.partNum);
        EXPECT_EQ(id.cnr, r.port != 0 ? DISK_CNR_EUNIT : DISK_CNR_ESATA);
    }
    // A unit whose host stopped listing the disk: the disk cannot be placed.
    fx.Chip(3, k3726, "EQ740", "0", "sdga");
    testsupport::MakeDirs(EunitFixture::Dir(4));
    // Host 4 lists sdgb but has no deviceid, EMID or Unique, so no chip handle comes from it. The
    // disk still counts as one on an expansion unit, but no unit can tell its place.
    WriteFile(EunitFixture::Dir(4) + "drav_pm_info", "drav_device_list=\"/dev/sdgb\"\n");
    DISK_ID id{};
    // The parse succeeds even so, and slot 0 is the sign that the place is unknown; the port still
    // comes out as 7.
    ASSERT_EQ(DRAVDiskPathParse("sdgb", &id), 0);
    EXPECT_EQ(id.slot, 0);
    EXPECT_EQ(id.port, 7);
}

TEST(EunitUnits, UnitOperations) {
    EunitFixture fx;
    // Disk LEDs of chip 2 of a three-chip unit: register 3 of a further chip
    // is register 6.
    const std::string inputs3 = "0x180=0x0\n0x200=0x0\n0x280=0x0\n";
    fx.Chip(1, k3726, "EQ9544", "0", "sdga,sdgb,sdgc", "1", inputs3);
    fx.Chip(2, k3726, "EQ9544", "1", "sdgd,sdge,sdgf", "1", "0x300=0x0\n0x200=0x0\n0x280=0x0\n");
    Units u;
    ASSERT_EQ(u.count, 1);
    EBOX_HANDLE *unit = &u.list->handle;
    fx.ClearCalls();
    // Disks are counted from 0 through the chips. The first chip has disks 0 to 2, so disk 4 is
    // number 1 of the second chip, and bit 1 gives the 0x2 written there.
    EXPECT_EQ(unit->ops.LedDiskStatusControl(unit, 4, 4), 1);
    EXPECT_TRUE(fx.GpioWrites(1).empty());
    // The first three requests read registers so that the output word can be rebuilt. They are
    // sent in the second chip's encoding, which is why 0x300 takes the place of 0x180.
    EXPECT_EQ(fx.GpioWrites(2), (Texts{"0x300", "0x200", "0x280", "0x2"}));
    EXPECT_EQ(unit->ops.LedDiskStatusControl(unit, 4, 6), 0) << "beyond the unit's disks";
    fx.ClearCalls();
    EXPECT_EQ(unit->ops.LedDiskStatusAllControl(unit, 4), 1);
    // Five LED bits are set on both chips although each has three disks: the call for all disks
    // uses the whole LED field.
    EXPECT_EQ(fx.GpioWrites(1).back(), "0x1f");
    EXPECT_EQ(fx.GpioWrites(2).back(), "0x1f");
    int inError = -1;
    EXPECT_EQ(unit->ops.ErrorProcessGet(unit, &inError), 1);
    EXPECT_EQ(inError, 0);
    WriteFile(EunitFixture::Dir(2) + "drav_pm_info",
              "Unique=EQ9544\nEMID=1\nerror_handle=yes\ndrav_device_list=/dev/sdgd\n");
    EXPECT_EQ(unit->ops.ErrorProcessGet(unit, &inError), 1);
    // One chip in error handling puts the whole unit in that state, although the first chip is in
    // order.
    EXPECT_EQ(inError, 1);
    testsupport::LogCapture log;
    // The sum is given up when a chip has no count; a partial 3 would look like a smaller unit.
    EXPECT_EQ(unit->ops.MaxDiskGet(unit), -1);
    EXPECT_TRUE(log.Has(".*failed to get disk number of host 2"));
    // The lock belongs to a chip's host. On a unit handle these calls report 1 and log a
    // complaint, so a caller must not take the 1 for a held lock.
    EXPECT_EQ(unit->ops.Wait(unit), 1);
    EXPECT_EQ(unit->ops.Signal(unit), 1);
    EXPECT_TRUE(log.Has(".*This function should not be called!!!"));
    EXPECT_TRUE(log.Has(".*This function should not be called!!!\\."));
    EXPECT_EQ(DRAVEBoxHostInfoIsPowerOn(u.list), 1);
    EXPECT_EQ(DRAVEBoxHostInfoIsPowerOn(nullptr), 0);

    // A unit handle without chips, and no handle at all.
    EBOX_HANDLE empty{};
    // Gathers the return values in the order of the calls, which a braced list guarantees, so both
    // handles can be compared with one vector each.
    auto each = [&](EBOX_HANDLE *h) {
        int flags = 0;
        unsigned v = 0;
        return std::vector<int>{
            static_cast<int>(DRAVEBoxUnitRegEncode(h, 5)),
            DRAVEBoxUnitReadGPIO(h, 4, &v),
            DRAVEBoxUnitIsPowerOn(h, nullptr),
            DRAVEBoxUnitFanSpeedGet(h),
            DRAVEBoxUnitRedundantPowerStatGet(h, &flags),
            DRAVEBoxUnitErrorProcessGet(h, &flags),
            DRAVEBoxUnitDiskCountGet(h),
            DRAVEBoxUnitPSUBuzzerMute(h),
            DRAVEBoxUnitPowerBtnDisableSet(h, 1),
            DRAVEBoxUnitIsSupportPowerBtnDisable(h),
            DRAVEBoxUnitSwitchModeGet(h),
            DRAVEBoxUnitDeepSleepLedCtl(h, 1),
            DRAVEBoxUnitLedDiskLight(h, 1),
            DRAVEBoxUnitLedDiskStatusAllControl(h, 4),
        };
    };
    // Register 5 comes back unencoded because there is no chip to encode it. The deep sleep and
    // disk light calls give 1 here, since there is no chip that could fail, but 0 for a null
    // handle.
    EXPECT_EQ(each(&empty), (std::vector<int>{5, 0, -1, 1, -1, 0, -1, -1, 0, -1, -1, 1, 1, 0}));
    EXPECT_EQ(each(nullptr), (std::vector<int>{5, 0, -1, 1, -1, 0, -1, -1, 0, -1, -1, 0, 0, 0}));
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_STREQ(DRAVEBoxUnitUniqueGet(nullptr), "Unknown");
    EXPECT_TRUE(log.Has(".*Wrong parameter"));
}

TEST(Eunit3xxx, RebuildAndControl) {
    EunitFixture fx;
    // Output word 0x0425: disk LEDs 0 and 2 (register 3), fan bits 5 and 10
    // (register 4); powered on (bit 1 of registers 3 and 4 clear).
    fx.Chip(1, k3726, "EQ740", "0", "sdga", "1", "0x180=0x14\n0x200=0x18\n0x280=0x0\n");
    Chip c(1);
    unsigned word = 0;
    EXPECT_EQ(DRAVEBox3xxxAllInputInfoGet(&c.h, &word), 1);
    // Register 3 holds 0x14, which shifted right by 2 gives the LED bits 0x05. The two fan bits of
    // register 4 become 0x20 and 0x400, and together that is 0x425.
    EXPECT_EQ(word, 0x425u);
    EXPECT_EQ(fx.GpioWrites(1), (Texts{"0x180", "0x200", "0x280"}));
    // The rows start from the word 0x425 and change just their own bits. Fan level 3 clears 0x20
    // and gives 0x405, level 1 keeps both fan bits, and level 7 clears both and leaves 0x5. Raid
    // ready 2 adds 0x1000, and switching the disks off clears the low five bits and gives 0x420. A
    // level or mode outside the known ones is refused with 0.
    struct Row {
        const char *what;
        int (*op)(EBOX_HANDLE *, int);
        int arg, result = 0;
        const char *written = nullptr;  // the last request, nullptr: nothing written
    } const rows[] = {
        {.what = "fan level 3",
         .op = DRAVEBox3xxxFanControl,
         .arg = 3,
         .result = 1,
         .written = "0x405"},
        {.what = "fan level 1",
         .op = DRAVEBox3xxxFanControl,
         .arg = 1,
         .result = 1,
         .written = "0x425"},
        {.what = "fan level 7",
         .op = DRAVEBox3xxxFanControl,
         .arg = 7,
         .result = 1,
         .written = "0x5"},
        {.what = "fan level 10", .op = DRAVEBox3xxxFanControl, .arg = 10},
        {.what = "raid ready 2",
         .op = DRAVEBox3xxxLedRaidReadyControl,
         .arg = 2,
         .result = 1,
         .written = "0x1425"},
        {.what = "raid ready 3", .op = DRAVEBox3xxxLedRaidReadyControl, .arg = 3},
        {.what = "all disks off",
         .op = DRAVEBox3xxxLedDiskStatusAllControl,
         .arg = 3,
         .result = 1,
         .written = "0x420"},
        {.what = "all disks mode 5", .op = DRAVEBox3xxxLedDiskStatusAllControl, .arg = 5},
        {.what = "power on while on", .op = DRAVEBox3xxxPowerControl, .arg = 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        fx.ClearCalls();
        EXPECT_EQ(r.op(&c.h, r.arg), r.result);
        Texts w = fx.GpioWrites(1);
        if (r.written == nullptr) {
            // Reads show up among the writes as register codes. A refused call may have read
            // register 4, code 0x200, to learn the power state, but nothing else.
            EXPECT_TRUE(w.size() <= 1 && (w.empty() || w[0] == "0x200")) << "only reads";
        } else {
            // back() on an empty vector is undefined, so the row has to stop here.
            ASSERT_FALSE(w.empty());
            EXPECT_EQ(w.back(), r.written);
        }
    }
    // Refused and accepted calls alike have given the lock back.
    EXPECT_EQ(SemValue(1), 1);
    fx.ClearCalls();
    EXPECT_EQ(DRAVEBox3xxxLedDiskStatusControl(&c.h, 4, 5), 0) << "a 5-disk chip";
    EXPECT_TRUE(fx.GpioWrites(1).empty());
    EXPECT_EQ(DRAVEBox3xxxLedDiskStatusControl(&c.h, 4, 1), 1);
    EXPECT_EQ(fx.GpioWrites(1).back(), "0x427");
    EXPECT_EQ(DRAVEBox3xxxLedDiskStatusControl(&c.h, 3, 0), 1);
    // The result is 0x424 and not 0x426 because each change starts from the registers as read, and
    // the fixture's answers do not follow the writes.
    EXPECT_EQ(fx.GpioWrites(1).back(), "0x424");
    // Power off: the button is held for 7 seconds (shortened by the fixture).
    WriteFile(c.h.gpioPath, "0x180=0x14\n0x200=0x18\n0x280=0x0\n");
    fx.ClearCalls();
    EXPECT_EQ(DRAVEBox3xxxPowerControl(&c.h, 0), 1);
    // One read of the power state, then the button bit 0x40 is set and released. These two words
    // carry the button alone, not the rebuilt LED and fan bits.
    EXPECT_EQ(fx.GpioWrites(1), (Texts{"0x200", "0x40", "0x0"}));
    bool waited = false;
    for (const auto &line : fx.Calls()) waited = waited || line == "wait 7";
    EXPECT_TRUE(waited);
    // Bit 1 is set in 0x1b, so the chip counts as off. A value passed in is used instead of a
    // read; with null the call reads register 4 itself, whose 0x18 has bit 1 clear.
    unsigned reg4 = 0x1b;
    EXPECT_EQ(DRAVEBox3xxxIsPowerOn(&c.h, &reg4), 0);
    EXPECT_EQ(DRAVEBox3xxxIsPowerOn(&c.h, nullptr), 1);
    EXPECT_EQ(DRAVEBox3xxxFanSpeedGet(&c.h), 4);
    EXPECT_EQ(DRAVEBox3xxxRegEncode(&c.h, 3), 0x180u);
}

TEST(Eunit3xxx, ReadingsAndErrorHandling) {
    EunitFixture fx;
    // EV9544: register 6 shows fan 1's bit (0x04) in every sample; power supply 2 only.
    fx.Chip(1, k3726, "EV9544", "0", "sdga", "1", "0x180=0x0\n0x300=0x4\n0x200=0x40\n0x280=0x30\n");
    Chip c(1);
    EXPECT_EQ(c.h.ops.WhichFanErr(&c.h, nullptr), 4) << "fans 1 and 3 are exchanged";
    // The buzzer pulse on the rebuilt word (button disabled: bit 15).
    fx.ClearCalls();
    EXPECT_EQ(DRAVEBox3xxxPSUBuzzerMute(&c.h), 1);
    Texts w = fx.GpioWrites(1);
    // The reads for the rebuilt word come first, so the pulse is compared from the end; without
    // three entries that range would start before the vector.
    ASSERT_GE(w.size(), 3u);
    // 0xa000 adds bit 13 to 0x8000 and the last write takes it away again. Bit 15 has to be in all
    // three words, or muting the buzzer would enable the power button.
    EXPECT_EQ(Texts(w.end() - 3, w.end()), (Texts{"0x8000", "0xa000", "0x8000"}));
    int flags = 0;
    // The return value is the number of working supplies and flags tells which: bit 1 for supply 2
    // gives 2, and both supplies give 3.
    EXPECT_EQ(DRAVEBox3xxxRedundantPowerStatGet(&c.h, &flags), 1);
    EXPECT_EQ(flags, 2);
    // EQ740: register 4 bit 0 is the fan failure, while powered on.
    fx.Chip(2, k3726, "EQ740", "0", "sdgb", "1", "0x200=0x1\n0x280=0x30\n");
    Chip simple(2);
    EXPECT_EQ(simple.h.ops.WhichFanErr(&simple.h, nullptr), 1);
    // Both the failure bit 0 and the power bit 1 are set, so the result shows that the power state
    // is looked at first: fans of a chip that is off do not count as failed.
    unsigned off = 0x3;
    EXPECT_EQ(simple.h.ops.WhichFanErr(&simple.h, &off), 0) << "powered off";
    EXPECT_EQ(DRAVEBox3xxxFanSpeedGet(&simple.h), 1) << "a failed fan";
    // The 3826 functions are called directly here, since the handle of an EQ740 has no power
    // button slots to call them through.
    EXPECT_EQ(DRAVEBox3826IsPowerBtnDisabled(&simple.h), 1);
    EXPECT_EQ(DRAVEBox3826SwitchModeGet(&simple.h), 1);
    // In error handling the chip is left alone.
    WriteFile(simple.h.infoPath, "Unique=EQ740\nEMID=0\nerror_handle=yes\n");
    fx.ClearCalls();
    // Level 10 was refused above but gives 1 here, so the error state is checked before the
    // argument.
    EXPECT_EQ(DRAVEBox3xxxFanControl(&simple.h, 10), 1);
    EXPECT_EQ(DRAVEBox3xxxLedRaidReadyControl(&simple.h, 1), 1);
    EXPECT_EQ(DRAVEBox3xxxPowerControl(&simple.h, 1), 1);
    EXPECT_EQ(DRAVEBox3xxxPSUBuzzerMute(&simple.h), 1);
    EXPECT_EQ(DRAVEBox3826PowerBtnDisableSet(&simple.h, 1), 1);
    // The getters answer with a chip in good order: fan level 6, power on and both supplies
    // working. The switch mode gives -2 instead and leaves the error code checked below.
    EXPECT_EQ(DRAVEBox3xxxFanSpeedGet(&simple.h), 6);
    EXPECT_EQ(DRAVEBox3xxxIsPowerOn(&simple.h, nullptr), 1);
    EXPECT_EQ(DRAVEBox3xxxRedundantPowerStatGet(&simple.h, &flags), 2);
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(DRAVEBox3826IsPowerBtnDisabled(&simple.h), 0);
    EXPECT_EQ(DRAVEBox3826SwitchModeGet(&simple.h), -2);
    EXPECT_EQ(QLIBCErrGet(), 0x2A00);
    EXPECT_TRUE(fx.GpioWrites(2).empty());
    EXPECT_EQ(DRAVEBox3xxxReadGPIO(&simple.h, 0, &off), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

TEST(Eunit9705, RegistersAndControl) {
    EunitFixture fx;
    // Register 20 reads 0x24, 17 reads 0x5f, 18 powered on without fan failure
    // and both power supplies, 19 switch mode 1.
    fx.Chip(1, k9705, "EV9547", "0", "sdga", "1",
            "0x1100=0x24\n0x500=0x5f\n0x900=0xe0\n0xd00=0x1\n");
    Chip c(1);
    // The code is the distance from register 16 times 0x400, so register 20 gives 4 * 0x400 =
    // 0x1000. Outside 16 to 30 the answer is 255, which is not a valid code.
    for (auto [reg, code] :
         {std::pair{16u, 0u}, {20u, 0x1000u}, {30u, 0x3800u}, {15u, 255u}, {31u, 255u}})
        EXPECT_EQ(DRAVEBox9705RegEncode(&c.h, reg), code) << reg;
    unsigned v = 0;
    EXPECT_EQ(DRAVEBox9705ReadGPIO(&c.h, 18, &v), 1);
    EXPECT_EQ(v, 0xe0u);
    // Register 18 has code 0x800. A read writes it with bits 8 and 9 set, drops bit 9 and raises
    // it again; the middle word 0x900 is the one the fixture answers.
    EXPECT_EQ(fx.GpioWrites(1), (Texts{"0xb00", "0x900", "0xb00"}));
    // A write puts the value in the low byte and pulses bit 8 instead of bit 9: 0x1327, 0x1227,
    // 0x1327. Register 20 starts at 0x24, so fan level 1 sets bits 0 and 1 and gives 0x27.
    // Register 17 starts at 0x5f: the disk light goes on by clearing 0x40, giving 0x1f, the deep
    // sleep LED by setting 0x80, giving 0xdf, and switching the disks off clears the low five bits
    // and leaves 0x40.
    struct Row {
        const char *what;
        int (*op)(EBOX_HANDLE *, int);
        int arg = 0, result = 0;
        Texts writes = {};  // after the read of the register
    } const rows[] = {
        {.what = "fan level 1",
         .op = DRAVEBox9705FanControl,
         .arg = 1,
         .result = 1,
         .writes = {"0x1327", "0x1227", "0x1327"}},
        {.what = "fan level 6",
         .op = DRAVEBox9705FanControl,
         .arg = 6,
         .result = 1,
         .writes = {"0x1324", "0x1224", "0x1324"}},
        {.what = "raid ready 1",
         .op = DRAVEBox9705LedRaidReadyControl,
         .arg = 1,
         .result = 1,
         .writes = {"0x1324", "0x1224", "0x1324"}},
        {.what = "disk light on",
         .op = DRAVEBox9705LedDiskLight,
         .arg = 1,
         .result = 1,
         .writes = {"0x71f", "0x61f", "0x71f"}},
        {.what = "deep sleep led on",
         .op = DRAVEBox9705DeepSleepLedCtl,
         .arg = 1,
         .result = 1,
         .writes = {"0x7df", "0x6df", "0x7df"}},
        {.what = "all disks off",
         .op = DRAVEBox9705LedDiskStatusAllControl,
         .arg = 3,
         .result = 1,
         .writes = {"0x740", "0x640", "0x740"}},
        {.what = "button already disabled",
         .op = DRAVEBox9705PowerBtnDisableSet,
         .arg = 1,
         .result = 1},
        // The state is read first, then the register again for the change.
        {.what = "button enable",
         .op = DRAVEBox9705PowerBtnDisableSet,
         .result = 1,
         .writes = {"0x1300", "0x1100", "0x1300", "0x1304", "0x1204", "0x1304"}},
        {.what = "fan level 0", .op = DRAVEBox9705FanControl},
        {.what = "power on while on", .op = DRAVEBox9705PowerControl, .arg = 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        fx.ClearCalls();
        EXPECT_EQ(r.op(&c.h, r.arg), r.result);
        Texts w = fx.GpioWrites(1);
        // The first three requests are one read and are cut off. The size is tested first because
        // a refused call may have sent fewer, and the range would then start past the end.
        Texts written = w.size() > 3 ? Texts(w.begin() + 3, w.end()) : Texts{};
        EXPECT_EQ(written, r.writes);
    }
    // The row after fan level 0 also returns 0 but must leave the error code alone for this to
    // hold.
    EXPECT_EQ(QLIBCErrGet(), 0x0D00) << "level 0";
    EXPECT_EQ(DRAVEBox9705LedDiskStatusControl(&c.h, 4, 3), 0) << "a 3-disk chip";
    EXPECT_EQ(DRAVEBox9705SwitchModeGet(&c.h), 1);
    // Bit 5 of register 20 is the button state: it is set in 0x24, and the enable row above
    // cleared it to write 0x04.
    EXPECT_EQ(DRAVEBox9705IsPowerBtnDisabled(&c.h), 1);
    int flags = 0;
    EXPECT_EQ(DRAVEBox9705RedundantPowerStatGet(&c.h, &flags), 2);
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(DRAVEBox9705FanSpeedGet(&c.h), 6) << "register 20 bits 0-1 are 0";
    // A failed fan: level 1 whatever register 20 holds.
    WriteFile(c.h.gpioPath, "0x1100=0x0\n0x900=0x22\n");
    EXPECT_EQ(DRAVEBox9705WhichFanErr(&c.h, nullptr), 2);
    // Register 20 is 0 here, which read as level 6 just above, so the failed fan has to be checked
    // first.
    EXPECT_EQ(DRAVEBox9705FanSpeedGet(&c.h), 1);
    // Powered off: no fan failure, and powering off again does nothing.
    WriteFile(c.h.gpioPath, "0x900=0x3\n");
    fx.ClearCalls();
    EXPECT_EQ(DRAVEBox9705WhichFanErr(&c.h, nullptr), 0);
    EXPECT_EQ(DRAVEBox9705PowerControl(&c.h, 0), 0);
    // Switching off what is off gives 0, but switching on has work to do and presses the button.
    EXPECT_EQ(DRAVEBox9705PowerControl(&c.h, 1), 1);
    Texts w = fx.GpioWrites(1);
    // Two write frames for register 20: the button bit 0x10 goes out first and is then released
    // with 0x00. The requests before them are reads, so the comparison is made from the end.
    EXPECT_EQ(Texts(w.end() - 6, w.end()),
              (Texts{"0x1310", "0x1210", "0x1310", "0x1300", "0x1200", "0x1300"}));
    // In error handling.
    WriteFile(c.h.infoPath, "Unique=EV9547\nEMID=0\nerror_handle=yes\n");
    fx.ClearCalls();
    // These two setters report 0 while the chip is in error handling, but the ones below report 1,
    // so a caller cannot treat the results alike.
    EXPECT_EQ(DRAVEBox9705DeepSleepLedCtl(&c.h, 1), 0);
    EXPECT_EQ(DRAVEBox9705LedDiskLight(&c.h, 1), 0);
    EXPECT_EQ(DRAVEBox9705FanControl(&c.h, 1), 1);
    EXPECT_EQ(DRAVEBox9705PSUBuzzerMute(&c.h), 1);
    // The same call gave 0 for a chip that was off; in error handling it gives 1 before the power
    // state is looked at.
    EXPECT_EQ(DRAVEBox9705PowerControl(&c.h, 0), 1);
    EXPECT_EQ(DRAVEBox9705SwitchModeGet(&c.h), -2);
    EXPECT_EQ(DRAVEBox9705FanSpeedGet(&c.h), 6);
    // No request at all means that the calls above did not even read the chip.
    EXPECT_TRUE(fx.GpioWrites(1).empty());
    EXPECT_STREQ(DRAVEBox9705UniqueGet(nullptr), "Unknown");
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}
