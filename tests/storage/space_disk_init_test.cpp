// Disks made ready for a space on the partitioning and md stand-ins: the
// system partitions joined to md0 and md1, the data partitions of a plan
// cleaned and created, and the paths of the new partitions handed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/cxx/owners.h"
#include "drav_raid.h"
#include "drav_space.h"
#include "support/appliance.h"
#include "support/containers.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/md_fixture.h"
#include "support/space_fixture.h"

namespace {

using Argv = std::vector<std::string>;
using testsupport::Appliance;
using testsupport::Items;
using testsupport::OwnedList;
using PlanPtr = qlibc::Owner<SPACE_PARTITION, DRAVSpacePartitionListFree>;

// Counts of 512-byte sectors, not bytes: 1953525168 × 512 is 1000204886016 bytes, or 1 TB.
constexpr uint64_t kTB1 = 1953525168, kTB2 = 3907029168, kTB3 = 5860533168, kTB4 = 7814037168;
const std::string kSystem = testsupport::kSystemPartitions;

// A disk of the given sectors whose table ("N start size type" lines) the stand-in holds.
void Disk(const std::string &name, uint64_t sectors, const std::string &table = "") {
    testsupport::AddBlockDevice("/dev/" + name, sectors * 512);
    testsupport::WriteFile("/dev/" + name, std::string(512, '\0'));
    testsupport::MakeDirs("/tmp/sfdisk-state");
    testsupport::WriteFile("/tmp/sfdisk-state/" + name, table);
}

std::string Table(const std::string &name) {
    return testsupport::ReadFile("/tmp/sfdisk-state/" + name);
}

// The changing calls logged since the mark (the partitioning tool's
// listings left out), each as one blank-joined line.
std::vector<std::string> CallsSince(size_t mark) {
    // Filtering on a "-l" argument keeps the expected lists to calls that change something, so
    // additional listings do not break them.
    auto calls = Appliance::Calls();
    std::vector<std::string> lines;
    for (size_t i = mark; i < calls.size(); ++i) {
        if (std::find(calls[i].begin(), calls[i].end(), "-l") != calls[i].end()) continue;
        std::string line;
        for (const auto &a : calls[i]) line += (line.empty() ? "" : " ") + a;
        lines.push_back(line);
    }
    return lines;
}

// Matches any part of the joined line, so a text ending in a disk name also matches that disk's
// partitions: "/dev/sda" is found in "/dev/sda1".
bool AnyCall(const std::vector<std::string> &calls, const std::string &text) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string &c) { return c.find(text) != std::string::npos; });
}

// A RAID model with eight internal bays and two USB ports, md0 and md1 made
// by the md stand-in from the members given.
struct Machine {
    Appliance appliance;
    // The port masks map bits to disk letters: 0xFF is sda to sdh, 0x300 (bits 8 and 9) is sdi and
    // sdj, and 0x40 (bit 6) makes sdg the eSATA port. The tests rely on this when sdi is refused
    // as USB and sdga is taken for a disk of an expansion unit.
    explicit Machine(const std::vector<std::string> &root, const std::vector<std::string> &swap,
                     const char *maxDisks = "4") {
        appliance.Defaults({{"supportraid", "yes"},
                            {"support_buildin_storage", "no"},
                            {"internalportcfg", "0xFF"},
                            {"usbportcfg", "0x300"},
                            {"esataportcfg", "0x40"},
                            {"maxdisks", maxDisks}});
        // The swap of the first four bays is in use.
        appliance.Info({{"swap_disks", "1 2 3 4"}});
        testsupport::InstallGetKeyValue();
        testsupport::InstallMdadm();
        testsupport::CoverSysBlock();
        testsupport::WriteFile("/sbin/sfdisk", testsupport::ReadFile(SFDISK_STANDIN), 0755);
        testsupport::MakeDirs("/.machine-fixture");
        testsupport::WriteFile("/.machine-fixture/ms-per-second", "1");
        Make("/dev/md0", root);
        Make("/dev/md1", swap);
    }
    // md0 and md1 on the 2 TB disks of the first two bays.
    explicit Machine(const char *maxDisks = "4")
        : Machine({"/dev/sda1", "/dev/sdb1"}, {"/dev/sda2", "/dev/sdb2"}, maxDisks) {
        // The delegated constructor has finished by now, so md0 and md1 already exist when the
        // disks get their tables.
        Disk("sda", kTB2, kSystem);
        Disk("sdb", kTB2, kSystem);
    }
    // Kept out of the constructor because ASSERT_TRUE returns from its function, which a
    // constructor does not allow. A failure ends just this call, and the constructor goes on. An
    // empty member list makes no array.
    static void Make(const char *path, const std::vector<std::string> &members) {
        if (!members.empty()) {
            ASSERT_TRUE(testsupport::CreateMirror(path, members)) << path;
        }
    }
};

using testsupport::MdMembers;

TEST(SpaceDiskInit, SystemPartitionsJoined) {
    // The arrays differ on purpose of the case: md0 already has sdd1 but md1 lacks sdd2, so sdd is
    // joined by half.
    Machine m({"/dev/sda1", "/dev/sdb1", "/dev/sdd1"}, {"/dev/sda2", "/dev/sdb2"});
    for (const char *name : {"sda", "sdb", "sdd"}) Disk(name, kTB2, kSystem);
    Disk("sdc", kTB2);
    const size_t mark = Appliance::Calls().size();
    // sda is joined whole, sdd lacks its swap member, sdc is new.
    OwnedList disks{"/dev/sda", "/dev/sdd", "/dev/sdc"};
    ASSERT_EQ(DRAVSpaceDiskSysPartitionJoin(disks.Get()), 0);
    // Both arrays grow to the maxdisks value of 4 before a partition is added, since mdadm takes a
    // device added to a full array as a spare. After that the disks follow in list order: nothing
    // for sda, one add for sdd, and the whole sequence for sdc.
    EXPECT_EQ(CallsSince(mark), (std::vector<std::string>{
                                    "/sbin/mdadm --grow /dev/md0 -n 4",
                                    "/sbin/mdadm --grow /dev/md1 -n 4",
                                    "/sbin/mdadm /dev/md1 -a -- /dev/sdd2",
                                    "/sbin/sfdisk --fast-delete -1 /dev/sdc",
                                    "/sbin/sfdisk -M1 /dev/sdc",
                                    "/sbin/sfdisk -M1 /dev/sdc",
                                    "/sbin/sfdisk -N1 -uS -q -f -j256 -z4980480 -tfd -F /dev/sdc",
                                    "/sbin/sfdisk -N2 -uS -q -f -j0 -z4194304 -tfd -F /dev/sdc",
                                    "/sbin/mdadm /dev/md0 -a -- /dev/sdc1",
                                    "/sbin/mdadm /dev/md1 -a -- /dev/sdc2",
                                }));
    EXPECT_EQ(Table("sdc"), kSystem);
    EXPECT_EQ(Table("sdd"), kSystem) << "the partly joined disk keeps its partitions";
    // The members are listed by name, not in the order they joined: sdd2 went into md1 before
    // sdc2.
    EXPECT_EQ(MdMembers("/dev/md0"),
              (std::vector<std::string>{"/dev/sda1", "/dev/sdb1", "/dev/sdc1", "/dev/sdd1"}));
    EXPECT_EQ(MdMembers("/dev/md1"),
              (std::vector<std::string>{"/dev/sda2", "/dev/sdb2", "/dev/sdc2", "/dev/sdd2"}));

    // A disk whose swap is not in use joins md0 only.
    Disk("sde", kTB2);
    // The disk in the fifth bay is missing from swap_disks, which is "1 2 3 4", and that is what
    // keeps it out of md1.
    OwnedList fifth{"/dev/sde"};
    const size_t mark2 = Appliance::Calls().size();
    ASSERT_EQ(DRAVSpaceDiskSysPartitionJoin(fifth.Get()), 0);
    const auto calls = CallsSince(mark2);
    EXPECT_TRUE(AnyCall(calls, "/sbin/mdadm /dev/md0 -a -- /dev/sde1"));
    EXPECT_FALSE(AnyCall(calls, "/dev/md1 -a"));

    // A disk of an expansion unit on eSATA port g gets the system partitions
    // and joins no array.
    testsupport::CoverWithTmpfs("/sys/class");
    // The list in this file ties sdga to the unit; the covered /sys/class holds no other host that
    // could claim it.
    testsupport::WriteFile("/sys/class/scsi_host/host3/drav_pm_info",
                           "deviceid=\"0x3726\"\ndrav_device_list=\"/dev/sdga,/dev/sdgb\"\n");
    Disk("sdga", kTB2);
    OwnedList unit{"/dev/sdga"};
    const size_t mark3 = Appliance::Calls().size();
    ASSERT_EQ(DRAVSpaceDiskSysPartitionJoin(unit.Get()), 0);
    // The search covers the tool's name as well, so not even a growth of the arrays is allowed
    // here.
    EXPECT_FALSE(AnyCall(CallsSince(mark3), "mdadm"));
    EXPECT_EQ(Table("sdga"), kSystem);
}

TEST(SpaceDiskInit, SystemPartitionJoinFailures) {
    // With one member in each array and maxdisks 1 there is nothing to grow, so a refused disk
    // leaves the call log empty.
    Machine m({"/dev/sda1"}, {"/dev/sda2"}, "1");
    Disk("sda", kTB2, kSystem);
    // Partition 1 alone needs 256 + 4980480 sectors, far more than the 1000000 of this disk.
    Disk("sdc", 1000000);  // too small for partition 1
    Disk("sdd", kTB2);
    Disk("sdi", kTB2, "3 9437184 100000 131\n");
    testsupport::LogCapture log;
    // A USB disk is refused before anything touches it.
    const size_t mark = Appliance::Calls().size();
    OwnedList usb{"/dev/sdi"};
    EXPECT_EQ(DRAVSpaceDiskSysPartitionJoin(usb.Get()), -1);
    EXPECT_TRUE(log.Has(".*Bad disk type: '/dev/sdi', errno=0x.*"));
    EXPECT_TRUE(log.Has(".*Failed to parse disk path /dev/sdi, errno=0x.*"));
    EXPECT_TRUE(CallsSince(mark).empty()) << "maxdisks 1: nothing to grow, nothing to touch";
    EXPECT_EQ(Table("sdi"), "3 9437184 100000 131\n");

    OwnedList small{"/dev/sdc"};
    EXPECT_EQ(DRAVSpaceDiskSysPartitionJoin(small.Get()), -1);
    EXPECT_TRUE(log.Has(".*Failed to create system partition of /dev/sdc, errno=0x.*"));
    EXPECT_TRUE(log.Has(".*Failed to create system partition of disk path '/dev/sdc', errno=0x.*"));
    // md0 refuses the partition.
    testsupport::MdadmFail("/dev/md0 -a -- /dev/sdd1", 1);
    OwnedList refused{"/dev/sdd"};
    // This disk has room for both partitions, so the failure comes only when the finished sdd1 is
    // added to md0.
    EXPECT_EQ(DRAVSpaceDiskSysPartitionJoin(refused.Get()), -1);
    EXPECT_TRUE(log.Has(".*Failed to add system partition of /dev/sdd, errno=0x.*"));

    // The error code is read straight after each call, before another library call can replace it.
    EXPECT_EQ(DRAVSpaceDiskSysPartitionJoin(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(DRAVSpaceDiskSysPartitionCreate(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

TEST(SpaceDiskInit, SystemArraysMissing) {
    Appliance appliance;
    appliance.Defaults(
        {{"supportraid", "yes"}, {"internalportcfg", "0xFF"}, {"usbportcfg", "0x300"}});
    testsupport::InstallGetKeyValue();
    testsupport::InstallMdadm();
    testsupport::CoverSysBlock();
    testsupport::LogCapture log;
    OwnedList disks{"/dev/sdc"};
    EXPECT_EQ(DRAVSpaceDiskSysPartitionJoin(disks.Get()), -1);
    EXPECT_TRUE(log.Has(".*Failed to get system RAID info for /dev/sdc, errno=0x8100"));
}

TEST(SpaceDiskInit, SystemPartitionsWithoutRaid) {
    Appliance appliance;
    appliance.Defaults({{"supportraid", "no"},
                        {"support_buildin_storage", "no"},
                        {"internalportcfg", "0xFF"},
                        {"usbportcfg", "0x300"}});
    testsupport::InstallGetKeyValue();
    testsupport::WriteFile("/sbin/sfdisk", testsupport::ReadFile(SFDISK_STANDIN), 0755);
    // Without RAID the partitions carry types 131 and 130, hex 83 and 82 for Linux and Linux swap,
    // in place of the fd used for md members. Partition 2 begins where partition 1 ends: 256 +
    // 4980480 = 4980736.
    const std::string plain = "1 256 4980480 131\n2 4980736 4194304 130\n";
    Disk("sda", kTB2, plain + "3 9437184 3897591968 131\n");
    Disk("sdb", kTB2);
    const size_t mark = Appliance::Calls().size();
    // Both disks are passed in, but only sdb may change: sda already holds the system and must
    // keep its table, including data partition 3.
    OwnedList disks{"/dev/sda", "/dev/sdb"};
    ASSERT_EQ(DRAVSpaceDiskSysPartitionJoin(disks.Get()), 0);
    const auto calls = CallsSince(mark);
    EXPECT_FALSE(AnyCall(calls, "/dev/sda")) << "the system disk is left alone";
    EXPECT_FALSE(AnyCall(calls, "mdadm"));
    EXPECT_EQ(Table("sda"), plain + "3 9437184 3897591968 131\n");
    EXPECT_EQ(Table("sdb"), plain);
}

// The tiers of logical partitions of a plan, as text.
std::string PlanText(const SPACE_PARTITION *p) {
    // Gives each tier as partition number, size and disks, with a blank after every disk and every
    // tier, as in "5:3897561728[/dev/sdc /dev/sdd ] ". A null plan gives an empty string.
    std::string s;
    for (; p != nullptr; p = p->pNext) {
        s += std::to_string(p->partNo) + ":" + std::to_string(p->size) + "[";
        for (const auto &d : Items(p->pDisks)) s += d + " ";
        s += "] ";
    }
    return s;
}

// The changes the data partitions of a new tier-5 disk take.
std::vector<std::string> Tier5Calls(const std::string &disk, uint64_t extended) {
    // The system partitions end at sector 9175040, and the gap of 262144 puts the extended
    // partition at 9437184. Partition 5 starts 16096 sectors further on, at 9453280, and on a 2 TB
    // disk ends at 3907015008, exactly where the extended partition ends.
    return {
        "/sbin/sfdisk --fast-delete 3:128 " + disk, "/sbin/sfdisk -M1 " + disk,
        "/sbin/sfdisk -N3 -E -uS -q -f -j262144 -z" + std::to_string(extended) + " -tf -F " + disk,
        "/sbin/sfdisk -N5 -uS -q -f -o9453280 -z3897561728 -tfd -F " + disk};
}

std::vector<std::string> SystemCalls(const std::string &disk) {
    // The two adds come last because they need the partitions the earlier calls create.
    return {"/sbin/sfdisk --fast-delete -1 " + disk,
            "/sbin/sfdisk -M1 " + disk,
            "/sbin/sfdisk -M1 " + disk,
            "/sbin/sfdisk -N1 -uS -q -f -j256 -z4980480 -tfd -F " + disk,
            "/sbin/sfdisk -N2 -uS -q -f -j0 -z4194304 -tfd -F " + disk,
            "/sbin/mdadm /dev/md0 -a -- " + disk + "1",
            "/sbin/mdadm /dev/md1 -a -- " + disk + "2"};
}

// The init of the request with both results asked for.
struct Prepared {
    int rc;
    qlibc::SzListPtr paths;
    PlanPtr plan;
    explicit Prepared(const SPACE_PLAN_REQ &req) {
        // Both pointers start null, so an init that fails without setting them leaves the owners
        // empty. Whatever it does hand back is owned from here on.
        QLIBSZLIST *rawPaths = nullptr;
        SPACE_PARTITION *rawPlan = nullptr;
        rc = DRAVSpaceDiskInit(&req, &rawPaths, &rawPlan);
        paths.reset(rawPaths);
        plan.reset(rawPlan);
    }
    std::vector<std::string> Paths() const {
        // A missing list becomes an empty vector, so a failed init can be compared like any other.
        return paths ? Items(paths.get()) : std::vector<std::string>{};
    }
};

TEST(SpaceDiskInit, NewFxrSpace) {
    Machine m;
    Disk("sdc", kTB2);
    Disk("sdd", kTB3);
    OwnedList disks{"/dev/sdc", "/dev/sdd"};
    SPACE_PLAN_REQ req = {1, DRAV_SPACE_LAYOUT_FXR, disks.Get(), 0, nullptr, nullptr, nullptr};
    const size_t mark = Appliance::Calls().size();
    Prepared done(req);
    ASSERT_EQ(done.rc, 0);
    EXPECT_EQ(done.Paths(), (std::vector<std::string>{"/dev/sdc5", "/dev/sdd5"}));
    // The tier is as large as the smaller disk allows: its size is what fits the 2 TB sdc, and sdd
    // gets a partition of the same size.
    EXPECT_EQ(PlanText(done.plan.get()), "5:3897561728[/dev/sdc /dev/sdd ] ");
    std::vector<std::string> expected = {"/sbin/mdadm --grow /dev/md0 -n 4",
                                         "/sbin/mdadm --grow /dev/md1 -n 4"};
    for (const auto &c : SystemCalls("/dev/sdc")) expected.push_back(c);
    for (const auto &c : SystemCalls("/dev/sdd")) expected.push_back(c);
    // The first tier's disks are cleaned by the init and by the creation.
    for (int round = 0; round < 2; ++round)
        for (const std::string disk : {"/dev/sdc", "/dev/sdd"}) {
            expected.push_back("/sbin/sfdisk --fast-delete 3:128 " + disk);
            expected.push_back("/sbin/sfdisk -M1 " + disk);
        }
    // Tier5Calls opens with another clean of its own disk, so together with the two rounds above
    // every disk is cleaned three times before partition 3 is made.
    for (const auto &c : Tier5Calls("/dev/sdc", 3897577824)) expected.push_back(c);
    for (const auto &c : Tier5Calls("/dev/sdd", 5851081824)) expected.push_back(c);
    EXPECT_EQ(CallsSince(mark), expected);
    EXPECT_EQ(Table("sdc"), kSystem + "3 9437184 3897577824 15\n5 9453280 3897561728 253\n");
    // The extended partition spans the larger disk, yet the plan uses only the first 3897561728
    // sectors for partition 5; the space behind it gets no partition.
    EXPECT_EQ(Table("sdd"), kSystem + "3 9437184 5851081824 15\n5 9453280 3897561728 253\n");
    EXPECT_EQ(MdMembers("/dev/md0"),
              (std::vector<std::string>{"/dev/sda1", "/dev/sdb1", "/dev/sdc1", "/dev/sdd1"}));

    // Only the plan, or only the paths.
    OwnedList one{"/dev/sdc"};
    // The same request is used again with a shorter disk list. The disk still has sdc5 from the
    // first run, and the repeated init arrives at the same partition. These results are raw
    // pointers, so each is freed by hand.
    req.pDisks = one.Get();
    SPACE_PARTITION *plan = nullptr;
    ASSERT_EQ(DRAVSpaceDiskInit(&req, nullptr, &plan), 0);
    EXPECT_EQ(PlanText(plan), "5:3897561728[/dev/sdc ] ");
    DRAVSpacePartitionListFree(plan);
    QLIBSZLIST *paths = nullptr;
    ASSERT_EQ(DRAVSpaceDiskInit(&req, &paths, nullptr), 0);
    EXPECT_EQ(Items(paths), (std::vector<std::string>{"/dev/sdc5"}));
    QLIBCSzListFree(paths);
}

// An FXR space on two 4 TB disks with one tier of 2 TB (md2), in the map and
// in the kernel, as the request describes it.
struct FxrSpace {
    // The fields point at each other inside this object: space to node, node to tier, tier to
    // first, first to second. A copy would still point into the original, and the object has to
    // outlive any request that refers to it.
    RAID_DISK second = {}, first = {};
    RAID_INFO tier = {};
    RAID_LIST node = {};
    SPACE_INFO space = {};
    FxrSpace() {
        // Partition 3 ends at 9437184 + 7804585824 = 7814023008, while partition 5 stops at
        // 3907015008, which leaves about half the disk free for a further tier.
        const std::string table = kSystem + "3 9437184 7804585824 15\n5 9453280 3897561728 253\n";
        Disk("sda", kTB4, table);
        Disk("sdb", kTB4, table);
        testsupport::WriteSpaceMap(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n"
            "\t<space path=\"/dev/md2\" reference=\"/volume1\" >\n\t\t<device>\n"
            "\t\t\t<raid path=\"/dev/md2\" uuid=\"uuid-md2\" level=\"raid1\" "
            "version=\"1.2\">\n\t\t\t</raid>\n\t\t</device>\n\t</space>\n</spaces>\n");
        // The array has to show up as running with sda5 and sdb5, because together with the map it
        // is what marks the two disks as part of a space.
        testsupport::WriteMdArray(testsupport::Mirror(2, {"sda5", "sdb5"}));
        snprintf(second.path, sizeof(second.path), "/dev/sdb5");
        snprintf(first.path, sizeof(first.path), "/dev/sda5");
        first.next = &second;
        tier.level = DRAV_RAID_LEVEL_1;
        tier.disks = &first;
        node.info = &tier;
        snprintf(space.szPath, sizeof(space.szPath), "/dev/md2");
        space.layoutKind = DRAV_SPACE_LAYOUT_FXR;
        space.raidParity = 1;
        space.pRaidList = &node;
    }
};

TEST(SpaceDiskInit, ExpansionWhereNoNewDiskReachesTheFirstTier) {
    Machine m;
    FxrSpace fxr;
    // With 1953525168 sectors in all, neither new disk can hold the existing tier of 3897561728.
    Disk("sdc", kTB1);
    Disk("sdd", kTB1);
    OwnedList disks{"/dev/sdc", "/dev/sdd"};
    SPACE_PLAN_REQ req = {1, DRAV_SPACE_LAYOUT_FXR, disks.Get(), 0, &fxr.space, nullptr, nullptr};
    testsupport::LogCapture log;
    const size_t mark = Appliance::Calls().size();
    Prepared done(req);
    ASSERT_EQ(done.rc, 0);
    // The space's disks get tier 6 behind their tier 5, which they keep.
    EXPECT_EQ(PlanText(done.plan.get()), "6:3906991904[/dev/sda /dev/sdb ] ");
    EXPECT_EQ(done.Paths(), (std::vector<std::string>{"/dev/sda6", "/dev/sdb6"}));
    const auto calls = CallsSince(mark);
    // A clean from partition 3 on would delete partition 5 and with it the data of md2, so neither
    // of the space's disks may see one.
    EXPECT_FALSE(AnyCall(calls, "--fast-delete 3:128 /dev/sda"));
    EXPECT_FALSE(AnyCall(calls, "--fast-delete 3:128 /dev/sdb"));
    EXPECT_TRUE(log.Has(".*\\[Info\\] Keep data partition on /dev/sda, a disk of a space"));
    // Tier 6 starts 16096 sectors behind the end of tier 5, at 3907015008 + 16096 = 3907031104.
    // Its 3906991904 sectors reach 7814023008, the end of the extended partition.
    for (const char *name : {"sda", "sdb"})
        EXPECT_EQ(Table(name), kSystem +
                                   "3 9437184 7804585824 15\n5 9453280 3897561728 253\n"
                                   "6 3907031104 3906991904 253\n")
            << name;
    // The new disks joined the system arrays and got no data partition.
    EXPECT_EQ(Table("sdc"), kSystem);
    EXPECT_EQ(Table("sdd"), kSystem);

    // A plan's first node mixing a disk of the space and a new one: only the
    // new one is cleaned.
    Disk("sde", kTB2, kSystem + "3 9437184 3897577824 15\n");
    // The owner releases the node, while the plain pointer stays in use to fill it in.
    SPACE_PARTITION *mixed = DRAVSpacePartitionListAlloc();
    PlanPtr ownedMixed(mixed);
    mixed->partNo = 6;
    QLIBCSzListPush(&mixed->pDisks, "/dev/sda");
    QLIBCSzListPush(&mixed->pDisks, "/dev/sde");
    const size_t mark2 = Appliance::Calls().size();
    ASSERT_EQ(DRAVSpaceDiskDataPartitionClean(mixed), 0);
    EXPECT_EQ(CallsSince(mark2),
              (std::vector<std::string>{"/sbin/sfdisk --fast-delete 3:128 /dev/sde",
                                        "/sbin/sfdisk -M1 /dev/sde"}));
    // Partitions 1 and 2 stay because the deletion starts at partition 3.
    EXPECT_EQ(Table("sde"), kSystem);
}

TEST(SpaceDiskInit, PrimaryAndWholeDiskPlans) {
    Machine m("2");
    Disk("sdc", kTB2);
    Disk("sdd", kTB3);
    OwnedList disks{"/dev/sdc", "/dev/sdd"};
    // The request stores the address of this value, so it must live as long as the request is
    // used.
    const int32_t mirror = DRAV_RAID_LEVEL_1;
    SPACE_PLAN_REQ req = {0, DRAV_SPACE_LAYOUT_RAID, disks.Get(), 0, nullptr, nullptr, &mirror};
    QLIBSZLIST *paths = nullptr;
    ASSERT_EQ(DRAVSpaceDiskInit(&req, &paths, nullptr), 0);
    EXPECT_EQ(Items(paths), (std::vector<std::string>{"/dev/sdc3", "/dev/sdd3"}));
    QLIBCSzListFree(paths);
    // Here each disk is used to its own end, with no common tier size: 3907029168 - 9437184 =
    // 3897591984 on sdc, and 5851095984 on the 3 TB sdd.
    EXPECT_EQ(Table("sdc"), kSystem + "3 9437184 3897591984 253\n");
    EXPECT_EQ(Table("sdd"), kSystem + "3 9437184 5851095984 253\n");

    // Whole disks: no system partitions, nothing created.
    Disk("sde", kTB2);
    Disk("sdf", kTB2);
    OwnedList whole{"/dev/sde", "/dev/sdf"};
    req.layoutKind = DRAV_SPACE_LAYOUT_EUNIT_RAID;
    req.pDisks = whole.Get();
    const size_t mark = Appliance::Calls().size();
    // The old list has just been freed, so the pointer is cleared before the init gets its address
    // again.
    paths = nullptr;
    ASSERT_EQ(DRAVSpaceDiskInit(&req, &paths, nullptr), 0);
    EXPECT_EQ(Items(paths), (std::vector<std::string>{"/dev/sde", "/dev/sdf"}));
    QLIBCSzListFree(paths);
    const auto calls = CallsSince(mark);
    EXPECT_FALSE(AnyCall(calls, "mdadm"));
    // Creating a partition always takes an -N option in the calls expected above, so its absence
    // means that none was made. Cleaning calls are not ruled out.
    EXPECT_FALSE(AnyCall(calls, "-N"));
}

TEST(SpaceDiskInit, Failures) {
    Machine m("2");
    Disk("sdc", kTB2);
    Disk("sdi", kTB2);
    testsupport::LogCapture log;
    OwnedList disks{"/dev/sdc"};
    // One request is changed step by step through the failures, so each block depends on the
    // fields the one before it left.
    SPACE_PLAN_REQ req = {1, DRAV_SPACE_LAYOUT_FXR, disks.Get(), 0, nullptr, nullptr, nullptr};
    QLIBSZLIST *paths = nullptr;
    SPACE_PARTITION *plan = nullptr;
    EXPECT_EQ(DRAVSpaceDiskInit(nullptr, &paths, &plan), -1);
    // A request with no place for either result is refused, although leaving out just one of them
    // is allowed.
    EXPECT_EQ(DRAVSpaceDiskInit(&req, nullptr, nullptr), -1);
    EXPECT_TRUE(log.Has(".*Bad parameters: no disk"));

    req.layoutKind = DRAV_SPACE_LAYOUT_EUNIT_GROUP;  // without array information
    EXPECT_EQ(DRAVSpaceDiskInit(&req, &paths, &plan), -1);
    EXPECT_TRUE(log.Has(".*Failed to decide data partition layout: -1"));

    req.layoutKind = DRAV_SPACE_LAYOUT_FXR;
    OwnedList usb{"/dev/sdi"};
    req.pDisks = usb.Get();
    EXPECT_EQ(DRAVSpaceDiskInit(&req, &paths, &plan), -1);
    EXPECT_TRUE(log.Has(".*failed to init disks for system"));

    // Without the spaces it cannot tell a new disk from one of a space: no clean.
    testsupport::WriteSpaceMap("not a map");
    // The internal disk is put back so that the unreadable map is the only thing wrong. The check
    // that follows looks for the clean from partition 3 on, which must not run while the disk's
    // owner is unknown.
    req.pDisks = disks.Get();
    const size_t mark = Appliance::Calls().size();
    EXPECT_EQ(DRAVSpaceDiskInit(&req, &paths, &plan), -1);
    EXPECT_TRUE(log.Has(".*Failed to create partition: 2"));
    EXPECT_FALSE(AnyCall(CallsSince(mark), "3:128"));
    // The two pointers were null at the start and went through every failed init above, so none of
    // them handed back something to free.
    EXPECT_EQ(paths, nullptr);
    EXPECT_EQ(plan, nullptr);

    EXPECT_EQ(DRAVSpaceDiskDataPartitionClean(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(DRAVSpaceDiskDataPartitionCreate(DRAV_SPACE_PLAN_TIERS, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

TEST(SpaceDiskInit, LogicalPartitionsCreated) {
    Machine m("2");
    Disk("sdc", kTB2, kSystem);
    // Tiers 5, 6 and 16: the last is past the logical partitions made.
    SPACE_PARTITION *head = nullptr;
    // The first element fixes the type as a pair of ints, which lets the others be bare braces.
    // The list head starts null and is set by the first push.
    for (const auto &[partNo, size] : {std::pair{5, 1000000}, {6, 2000000}, {16, 3000000}}) {
        SPACE_PARTITION *node = DRAVSpacePartitionListAlloc();
        node->partNo = partNo;
        node->size = size;
        QLIBCSzListPush(&node->pDisks, "/dev/sdc");
        DRAVSpacePartitionListPush(&head, node);
    }
    PlanPtr plan(head);
    ASSERT_EQ(DRAVSpaceDiskDataPartitionCreate(DRAV_SPACE_PLAN_TIERS, plan.get()), 0);
    // The extended partition takes its full size however small the tiers are. Partition 5 ends at
    // 9453280 + 1000000 = 10453280, and partition 6 starts 16096 sectors later at 10469376. Number
    // 16 is passed over without making the call fail.
    EXPECT_EQ(Table("sdc"), kSystem +
                                "3 9437184 3897577824 15\n5 9453280 1000000 253\n"
                                "6 10469376 2000000 253\n");
    // The same list under a whole-disk plan also succeeds.
    EXPECT_EQ(DRAVSpaceDiskDataPartitionCreate(DRAV_SPACE_PLAN_WHOLE, plan.get()), 0);

    // A tier that does not fit the disk.
    testsupport::LogCapture log;
    // The second node is tier 6. Its new size is above the 3907029168 sectors of the whole disk
    // and also above the range of a signed 32-bit number, so the message shows that the value is
    // carried and printed unshortened.
    plan->pNext->size = 4000000000;
    EXPECT_EQ(DRAVSpaceDiskDataPartitionCreate(DRAV_SPACE_PLAN_TIERS, plan.get()), -1);
    EXPECT_TRUE(log.Has(
        ".*Failed to create multiple logical partition of /dev/sdc, partNo: 6, size: 4000000000"));
}

}  // namespace
