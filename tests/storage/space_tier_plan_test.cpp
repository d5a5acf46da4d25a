// The tiers of logical partitions cut from disks of different sizes, for a
// new FXR space and for one that grows: a table of disk sizes to exact plans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav_space.h"
#include "core/cxx/owners.h"
#include "support/appliance.h"
#include "support/containers.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/space_fixture.h"

using testsupport::Items;

namespace {

// Checks how disk sizes become partition plans, comparing the planner's linked lists with exact
// expected tiers after both are turned into the same text. The first tests pass hand-built sizes
// straight to the planner; the later ones set up block devices and an sfdisk program, so that
// sizes and existing partitions are read back before a plan is drawn from them. Sizes here count
// 512-byte sectors, while the block devices are created in bytes. The planner appends to the list
// it is given, so a fresh plan needs a null pointer, and the caller frees the result.
constexpr uint64_t kTB2 = 3907029168, kTB3 = 5860533168, kTB4 = 7814037168, kTB1 = 1953525168;
// 9437184 sectors are 4.5 GiB. Tier 5 starts at 9453280, a further 16096 sectors in, so this is
// the end of the system area and not the start of the first tier.
constexpr uint64_t kSystemArea = 9437184;  // layout version 7

// Builds by hand what DRAVSpaceDiskSizeEnum reports for layout version 7. For 2 TB, 3907029168 %
// 32 is 16, so usable is 3907029152 and unallocated 3897591968. The last subtraction is unsigned
// and does not stop at 0, so sectors must exceed kSystemArea.
SPACE_DISK_SIZE Disk(const std::string &name, uint64_t sectors) {
    SPACE_DISK_SIZE d = {};
    snprintf(d.disk, sizeof(d.disk), "%s", name.c_str());
    d.size = sectors;
    d.usable = sectors - sectors % 32;
    d.unallocated = d.usable - kSystemArea;
    return d;
}

struct Tier {
    int partNo;
    uint64_t size;
    std::vector<std::string> disks;
    bool operator==(const Tier &) const = default;
};

// Walks pNext and copies the disk names, so the result stays valid after the list is freed. A null
// list gives an empty vector. Nodes and disks keep their order, which makes order part of what the
// tests compare.
std::vector<Tier> Plan(const SPACE_PARTITION *p) {
    std::vector<Tier> v;
    for (; p != nullptr; p = p->pNext) {
        Tier t{p->partNo, p->size, {}};
        for (int i = 0; i < p->pDisks->nItem; ++i) t.disks.push_back(QLIBCSzListGet(p->pDisks, i));
        v.push_back(t);
    }
    return v;
}

// One 2 TB disk gives "5:3897561728[/dev/sda ] ", with a space after each disk and each tier; the
// literal strings in later tests depend on those spaces. An empty plan gives "".
std::string Text(const std::vector<Tier> &plan) {
    std::string s;
    for (const Tier &t : plan) {
        s += std::to_string(t.partNo) + ":" + std::to_string(t.size) + "[";
        for (const auto &d : t.disks) s += d + " ";
        s += "] ";
    }
    return s;
}

// Tier 5 of a space on 2 TB disks: from the first logical sector to the
// aligned end of the smallest disk.
const SPACE_PART_RANGE kTier5 = {5, 9453280, 9453280 + 3897561728 - 1, 3897561728};

// The defaults describe a new space that succeeds with an empty plan, so a row names just what
// differs. Filling tiers and spaceDisks turns the row into an expansion.
struct Case {
    const char *what;
    int redundancy;
    std::vector<SPACE_DISK_SIZE> spaceDisks = {}, newDisks = {};
    std::vector<SPACE_PART_RANGE> tiers = {};
    int answer = 0;
    std::vector<Tier> plan = {};
};

TEST(SpaceTierPlan, Table) {
    // A tier's size is what lies past the previous tier's end, less gaps. In the first row tier 5
    // ends before sector 3907015008; the 3 TB disk has 1953518144 usable sectors beyond that, and
    // tier 6 gets 1953487904, which is 30240 less. The 4 TB disk's further remainder stands alone,
    // so no tier 7 follows. The 1 GiB limit is 2097152 sectors: 2000000 extra falls below it,
    // 3000000 above.
    const Case cases[] = {
        {.what = "2, 3 and 4 TB, redundancy 1",
         .redundancy = 1,
         .newDisks = {Disk("/dev/sda", kTB2), Disk("/dev/sdb", kTB3), Disk("/dev/sdc", kTB4)},
         .plan = {{5, 3897561728, {"/dev/sda", "/dev/sdb", "/dev/sdc"}},
                  {6, 1953487904, {"/dev/sdb", "/dev/sdc"}}}},
        {.what = "2, 3 and 4 TB, redundancy 2: fewer than four disks",
         .redundancy = 2,
         .newDisks = {Disk("/dev/sda", kTB2), Disk("/dev/sdb", kTB3), Disk("/dev/sdc", kTB4)}},
        {.what = "four disks, redundancy 2",
         .redundancy = 2,
         .newDisks = {Disk("/dev/sda", kTB2), Disk("/dev/sdb", kTB2), Disk("/dev/sdc", kTB3),
                      Disk("/dev/sdd", kTB4)},
         .plan = {{5, 3897561728, {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdd"}}}},
        {.what = "remainders under 1 GiB dropped",
         .redundancy = 1,
         .newDisks = {Disk("/dev/sda", kTB2), Disk("/dev/sdb", kTB2 + 2000000),
                      Disk("/dev/sdc", kTB2 + 2000000)},
         .plan = {{5, 3897561728, {"/dev/sda", "/dev/sdb", "/dev/sdc"}}}},
        {.what = "remainders above 1 GiB make a tier",
         .redundancy = 1,
         .newDisks = {Disk("/dev/sda", kTB2), Disk("/dev/sdb", kTB2 + 3000000),
                      Disk("/dev/sdc", kTB2 + 3000000)},
         .plan = {{5, 3897561728, {"/dev/sda", "/dev/sdb", "/dev/sdc"}},
                  {6, 2971968, {"/dev/sdb", "/dev/sdc"}}}},
        {.what = "one disk",
         .redundancy = 1,
         .newDisks = {Disk("/dev/sda", kTB2)},
         .plan = {{5, 3897561728, {"/dev/sda"}}}},
        {.what = "one disk with any redundancy",
         .redundancy = 7,
         .newDisks = {Disk("/dev/sda", kTB2)},
         .plan = {{5, 3897561728, {"/dev/sda"}}}},
        {.what = "several disks, redundancy 3",
         .redundancy = 3,
         .newDisks = {Disk("/dev/sda", kTB2), Disk("/dev/sdb", kTB2)},
         .answer = -1},
        {.what = "expansion: 3 and 4 TB join tier 5 and get tier 6",
         .redundancy = 1,
         .spaceDisks = {Disk("/dev/sda", kTB2), Disk("/dev/sdb", kTB2)},
         .newDisks = {Disk("/dev/sdc", kTB3), Disk("/dev/sdd", kTB4)},
         .tiers = {kTier5},
         .plan = {{5, 3897561728, {"/dev/sdc", "/dev/sdd"}},
                  {6, 1953487904, {"/dev/sdc", "/dev/sdd"}}}},
        {.what = "expansion: no new disk reaches tier 5",
         .redundancy = 1,
         .spaceDisks = {Disk("/dev/sda", kTB4), Disk("/dev/sdb", kTB4)},
         .newDisks = {Disk("/dev/sdc", kTB1), Disk("/dev/sdd", kTB1)},
         .tiers = {kTier5},
         .plan = {{6, 3906991904, {"/dev/sda", "/dev/sdb"}}}},
        {.what = "no disk at all", .redundancy = 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The planner writes to the sizes it is given, lowering unallocated as it hands out space,
        // so it works on copies and the table stays constant.
        std::vector<SPACE_DISK_SIZE> spaceDisks = c.spaceDisks, newDisks = c.newDisks;
        // An empty vector's data() need not be null, so the null pointers are spelled out to give
        // the planner a definite "none" with count 0.
        const SPACE_TIER_REQ req = {c.redundancy,
                                    c.tiers.empty() ? nullptr : c.tiers.data(),
                                    static_cast<int32_t>(c.tiers.size()),
                                    spaceDisks.empty() ? nullptr : spaceDisks.data(),
                                    static_cast<int32_t>(spaceDisks.size()),
                                    newDisks.empty() ? nullptr : newDisks.data(),
                                    static_cast<int32_t>(newDisks.size())};
        SPACE_PARTITION *plan = nullptr;
        testsupport::LogCapture log;
        EXPECT_EQ(DRAVSpaceTierPlan(&req, &plan), c.answer);
        // Rows with an empty plan, the failing one included, also prove that the pointer is still
        // null, as a single node would already print something.
        EXPECT_EQ(Text(Plan(plan)), Text(c.plan));
        DRAVSpacePartitionListFree(plan);
        if (c.answer != 0) {
            // The pattern holds the literal 3, so another failing row with a different redundancy
            // would need its own message.
            EXPECT_TRUE(log.Has(".*redundant disk count \\(3\\) should be 1 or 2"));
        }
    }
}

// The list starts with a node that the planner did not make. It must stay in front unchanged,
// printing as "3:0[]", with tier 5 linked behind it.
TEST(SpaceTierPlan, AppendsBehindAPlanAndChecksItsRequest) {
    SPACE_PARTITION *plan = DRAVSpacePartitionListAlloc();
    ASSERT_NE(plan, nullptr);
    plan->partNo = 3;
    std::vector<SPACE_DISK_SIZE> disks = {Disk("/dev/sda", kTB2)};
    const SPACE_TIER_REQ req = {1, nullptr, 0, nullptr, 0, disks.data(), 1};
    ASSERT_EQ(DRAVSpaceTierPlan(&req, &plan), 0);
    EXPECT_EQ(Text(Plan(plan)), "3:0[] 5:3897561728[/dev/sda ] ");
    // The tier took 3897561728 of 3897591968 sectors. The 30240 left over are written off as 0 and
    // not kept as free space.
    EXPECT_EQ(disks[0].unallocated, 0u);
    DRAVSpacePartitionListFree(plan);
    // A count of 2 with a null array must be refused before any disk is read. The two calls after
    // it leave out the request and then the place for the result.
    const SPACE_TIER_REQ noDisks = {1, nullptr, 0, nullptr, 0, nullptr, 2};
    plan = nullptr;
    EXPECT_EQ(DRAVSpaceTierPlan(&noDisks, &plan), -1);
    EXPECT_EQ(DRAVSpaceTierPlan(nullptr, &plan), -1);
    EXPECT_EQ(DRAVSpaceTierPlan(&req, nullptr), -1);
    EXPECT_EQ(plan, nullptr);
}

// Layout 5 is the one value here whose answer depends on the RAID info: with it the kind is 1,
// without it the call fails. The failing row expects kind 0, the value set before the call, so a
// failure must not write a kind.
TEST(SpaceTierPlan, PlanKindOfALayout) {
    RAID_INFO raid = {};
    const struct {
        int layout;
        const RAID_INFO *raid;
        int answer, kind;
    } cases[] = {
        {1, nullptr, 0, 2}, {2, nullptr, 0, 1},  {3, nullptr, 0, 1}, {4, nullptr, 0, 3},
        {5, &raid, 0, 1},   {5, nullptr, -1, 0}, {6, nullptr, 0, 1}, {9, nullptr, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        testsupport::LogCapture log;
        int kind = 0;
        EXPECT_EQ(DRAVSpaceDiskDataPartitionTypeGet(c.layout, c.raid, &kind), c.answer);
        EXPECT_EQ(kind, c.kind);
        if (c.answer < 0) {
            EXPECT_TRUE(
                log.Has(".*Failed to decide data partition layout type: errno=no RAID info"));
        }
    }
    EXPECT_EQ(DRAVSpaceDiskDataPartitionTypeGet(1, nullptr, nullptr), -1);
}

TEST(SpaceTierPlan, DisksSized) {
    testsupport::Appliance appliance;
    // AddBlockDevice takes bytes, hence the factor 512; the sizes read back below are in sectors
    // again.
    testsupport::AddBlockDevice("/dev/sda", kTB2 * 512);
    testsupport::AddBlockDevice("/dev/sdb", 4000000ull * 512);  // below the system area
    QLIBSZLIST *raw = QLIBCSzListAlloc(512);
    QLIBCSzListPush(&raw, "/dev/sda");
    QLIBCSzListPush(&raw, "/dev/sdb");
    // The owner takes the list only after the pushes, because a push receives the pointer's
    // address and may change it.
    qlibc::SzListPtr disks(raw);
    const int32_t v7 = 7, v1 = 1;
    SPACE_DISK_SIZE *sizes = nullptr;
    ASSERT_EQ(DRAVSpaceDiskSizeEnum(disks.get(), &v7, &sizes), 2);
    EXPECT_STREQ(sizes[0].disk, "/dev/sda");
    EXPECT_EQ(sizes[0].size, kTB2);
    EXPECT_EQ(sizes[0].usable, kTB2 - 16);
    EXPECT_EQ(sizes[0].unallocated, kTB2 - 16 - 9437184);
    EXPECT_EQ(sizes[1].usable, 4000000u);
    // 4000000 sectors are fewer than the 9437184 of the system area, so the result stops at 0; a
    // plain unsigned subtraction would wrap to a huge free size.
    EXPECT_EQ(sizes[1].unallocated, 0u);
    // sizes still points to the first result. The call must refuse it and leave it in place, since
    // the old array is freed right afterwards.
    EXPECT_EQ(DRAVSpaceDiskSizeEnum(disks.get(), &v1, &sizes), -1) << "the result must hold NULL";
    free(sizes);
    sizes = nullptr;
    ASSERT_EQ(DRAVSpaceDiskSizeEnum(disks.get(), &v1, &sizes), 2);
    // The version changes only the system area taken off: 2634660 sectors for version 1 where
    // version 7 takes 9437184.
    EXPECT_EQ(sizes[0].unallocated, kTB2 - 16 - 2634660);
    free(sizes);
    sizes = nullptr;
    testsupport::LogCapture log;
    // The list leaves its owner for the push and returns afterwards, so the owner never holds an
    // outdated pointer.
    raw = disks.release();
    QLIBCSzListPush(&raw, "/dev/sdz");
    disks.reset(raw);
    // No block device was added for /dev/sdz. One disk without a size fails the whole call, and
    // the two that could be sized are not handed out as a partial result.
    EXPECT_EQ(DRAVSpaceDiskSizeEnum(disks.get(), &v7, &sizes), -1);
    EXPECT_EQ(sizes, nullptr);
    EXPECT_TRUE(log.Has(".*failed to get disk '/dev/sdz' size"));
}

TEST(SpaceTierPlan, TiersOfASpace) {
    testsupport::Appliance appliance;
    appliance.Defaults({{"supportraid", "yes"}, {"support_buildin_storage", "no"}});
    testsupport::InstallGetKeyValue();
    testsupport::WriteFile("/sbin/sfdisk", testsupport::ReadFile(SFDISK_STANDIN), 0755);
    testsupport::AddBlockDevice("/dev/sda", kTB4 * 512);
    testsupport::WriteFile("/dev/sda", std::string(512, '\0'));
    testsupport::MakeDirs("/tmp/sfdisk-state");
    // The leading columns are partition number, start and size in sectors. Logical partitions keep
    // a gap of 16096: 5 ends before 9553280 and 6 starts at 9569376. Number 7 is left out so that
    // 8 can serve as one out of range.
    testsupport::WriteFile("/tmp/sfdisk-state/sda",
                           "3 9437184 7804599968 15\n5 9453280 100000 253\n"
                           "6 9569376 200000 253\n8 9785472 300000 253\n");
    // With n arrays the result has n entries: partitions 3 and 5 belong to entry 0, 6 to entry 1,
    // and so on. For three arrays 8 would be entry 3, just past the end. An entry already taken is
    // an error too, so 3 and 5 cannot be together. The first row lists 6 before 5 and still
    // expects 5, 6.
    const struct {
        const char *what;
        std::vector<std::string> members = {};  // first member of each array
        int answer = -1;
        std::vector<int> partNos = {};
        const char *message = nullptr;
    } cases[] = {
        {.what = "two tiers",
         .members = {"/dev/sda6", "/dev/sda5"},
         .answer = 2,
         .partNos = {5, 6}},
        {.what = "partition 3", .members = {"/dev/sda3"}, .answer = 1, .partNos = {3}},
        {.what = "5, 6 and 8: 8 lies outside",
         .members = {"/dev/sda5", "/dev/sda6", "/dev/sda8"},
         .message = ".*Bad partition number: 8"},
        {.what = "two arrays on one tier",
         .members = {"/dev/sda5", "/dev/sda5"},
         .message = ".*Bad partition number: 5"},
        {.what = "3 and 5 on one entry",
         .members = {"/dev/sda3", "/dev/sda5"},
         .message = ".*Bad partition number: 5"},
        {.what = "partition 1", .members = {"/dev/sda1"}, .message = ".*Bad partition number: 1"},
        {.what = "a disk the tool cannot list",
         .members = {"/dev/sdb5"},
         .message = ".*Failed to get partition '/dev/sdb5' size"},
        {.what = "no arrays", .message = ".*Space '/dev/vg1' has no RAID"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The vectors get their full size up front because the nodes point into them; growing them
        // later could move the elements. Their elements start zeroed, which ends the chain at the
        // last node.
        std::vector<RAID_INFO> infos(c.members.size());
        std::vector<RAID_DISK> members(c.members.size());
        std::vector<RAID_LIST> nodes(c.members.size());
        for (size_t i = 0; i < c.members.size(); ++i) {
            snprintf(members[i].path, sizeof(members[i].path), "%s", c.members[i].c_str());
            infos[i].disks = &members[i];
            nodes[i].info = &infos[i];
            if (i > 0) nodes[i - 1].next = &nodes[i];
        }
        SPACE_INFO space = {};
        snprintf(space.szPath, sizeof(space.szPath), "/dev/vg1");
        space.pRaidList = nodes.empty() ? nullptr : nodes.data();
        testsupport::LogCapture log;
        SPACE_PART_RANGE *ranges = nullptr;
        // Stops the test on a mismatch, because the loop below reads as many ranges as the answer
        // promises.
        ASSERT_EQ(DRAVSpaceDiskDataPartitionLayoutGet(&space, &ranges), c.answer);
        if (c.answer < 0) {
            EXPECT_EQ(ranges, nullptr);
            EXPECT_TRUE(log.Has(c.message));
            continue;
        }
        for (int i = 0; i < c.answer; ++i) EXPECT_EQ(ranges[i].partNo, c.partNos[i]);
        free(ranges);
    }
    // The range of tier 6 as the stand-in lists it.
    RAID_DISK member = {};
    snprintf(member.path, sizeof(member.path), "/dev/sda6");
    RAID_INFO info = {};
    info.disks = &member;
    RAID_LIST node = {};
    node.info = &info;
    SPACE_INFO space = {};
    space.pRaidList = &node;
    SPACE_PART_RANGE *ranges = nullptr;
    ASSERT_EQ(DRAVSpaceDiskDataPartitionLayoutGet(&space, &ranges), -1)
        << "6 alone is entry 1 of 1";
    node.info = &info;
    // The node and info still point at this member, so rewriting its path is enough to turn the
    // space into one with a valid single tier.
    snprintf(member.path, sizeof(member.path), "/dev/sda5");
    ASSERT_EQ(DRAVSpaceDiskDataPartitionLayoutGet(&space, &ranges), 1);
    EXPECT_EQ(ranges[0].start, 9453280u);
    EXPECT_EQ(ranges[0].size, 100000u);
    // The end is inclusive: 9453280 + 100000 - 1 = 9553279.
    EXPECT_EQ(ranges[0].end, 9453280u + 100000 - 1);
    free(ranges);
}

// The caller owns the returned list; the tests hand it to a SzListPtr at once.
QLIBSZLIST *List(const std::vector<std::string> &items) {
    QLIBSZLIST *l = QLIBCSzListAlloc(512);
    for (const auto &s : items) QLIBCSzListPush(&l, s.c_str());
    return l;
}

TEST(SpaceTierPlan, PlansFromTheDisks) {
    testsupport::Appliance appliance;
    appliance.Defaults({{"supportraid", "yes"}, {"support_buildin_storage", "no"}});
    testsupport::InstallGetKeyValue();
    testsupport::WriteFile("/sbin/sfdisk", testsupport::ReadFile(SFDISK_STANDIN), 0755);
    testsupport::MakeDirs("/tmp/sfdisk-state");
    for (const char *name : {"sda", "sdb"}) {
        testsupport::AddBlockDevice(std::string("/dev/") + name, kTB2 * 512);
        testsupport::WriteFile(std::string("/dev/") + name, std::string(512, '\0'));
        // Partition 3 covers 9437184 up to 3907029152, the whole unallocated part of a 2 TB disk,
        // and partition 5 lies inside it with the same range as kTier5.
        testsupport::WriteFile(std::string("/tmp/sfdisk-state/") + name,
                               "3 9437184 3897591968 15\n5 9453280 3897561728 253\n");
    }
    testsupport::AddBlockDevice("/dev/sdc", kTB3 * 512);
    testsupport::AddBlockDevice("/dev/sdd", kTB4 * 512);
    // An FXR space of one RAID 1 tier on the 2 TB disks grows by a 3 and a 4 TB disk.
    RAID_DISK second = {};
    snprintf(second.path, sizeof(second.path), "/dev/sdb5");
    RAID_DISK first = {};
    snprintf(first.path, sizeof(first.path), "/dev/sda5");
    first.next = &second;
    RAID_INFO tier = {};
    tier.level = DRAV_RAID_LEVEL_1;
    tier.disks = &first;
    RAID_LIST node = {};
    node.info = &tier;
    SPACE_INFO space = {};
    snprintf(space.szPath, sizeof(space.szPath), "/dev/vg1");
    space.layoutKind = DRAV_SPACE_LAYOUT_FXR;
    space.raidParity = 1;
    space.pRaidList = &node;
    qlibc::SzListPtr fresh(List({"/dev/sdc", "/dev/sdd"}));
    SPACE_PLAN_REQ req = {};
    // If this 2 were used, tier 6 would be missing from the plan, because two disks are too few
    // for redundancy 2. Its presence below shows that raidParity 1 was taken.
    req.redundancy = 2;  // the space's own redundancy holds
    req.layoutKind = DRAV_SPACE_LAYOUT_FXR;
    req.pDisks = fresh.get();
    req.pSpace = &space;
    SPACE_PARTITION *plan = nullptr;
    int kind = 0;
    ASSERT_EQ(DRAVSpaceDiskDataPartitionPlan(&req, &plan, &kind), 0);
    EXPECT_EQ(kind, DRAV_SPACE_PLAN_TIERS);
    EXPECT_EQ(Text(Plan(plan)),
              "5:3897561728[/dev/sdc /dev/sdd ] 6:1953487904[/dev/sdc /dev/sdd ] ");
    qlibc::SzListPtr paths(QLIBCSzListAlloc(128));
    QLIBSZLIST *raw = paths.release();
    EXPECT_EQ(DRAVSpacePartitionDump2List(plan, &raw), 0);
    paths.reset(raw);
    // The dump goes tier by tier and, within a tier, disk by disk, joining disk path and partition
    // number.
    EXPECT_EQ(Items(paths.get()),
              (std::vector<std::string>{"/dev/sdc5", "/dev/sdd5", "/dev/sdc6", "/dev/sdd6"}));
    DRAVSpacePartitionListFree(plan);

    // A new FXR space of the same disks with redundancy 1.
    req.pSpace = nullptr;
    req.redundancy = 1;
    // req keeps a bare pointer to this list, so the owner has to live until the last plan of the
    // table below.
    qlibc::SzListPtr three(List({"/dev/sda", "/dev/sdc", "/dev/sdd"}));
    req.pDisks = three.get();
    plan = nullptr;
    ASSERT_EQ(DRAVSpaceDiskDataPartitionPlan(&req, &plan, &kind), 0);
    EXPECT_EQ(Text(Plan(plan)),
              "5:3897561728[/dev/sda /dev/sdc /dev/sdd ] "
              "6:1953487904[/dev/sdc /dev/sdd ] ");
    DRAVSpacePartitionListFree(plan);

    // A custom RAID 1 takes partition 3 of the smallest disk on every disk,
    // a RAID 0 one partition 3 per disk, whole disks the smallest disk's size.
    const int32_t mirror = DRAV_RAID_LEVEL_1, stripe = DRAV_RAID_LEVEL_0;
    // Partition 3 takes usable less the system area: 3907029152 - 9437184 = 3897591968 on the 2 TB
    // disk. Whole disks carry partition number -1 and the raw 3907029168, without rounding to 32
    // sectors. A kind of -1 marks the row that must fail, as its RAID layout comes without a
    // level.
    const struct {
        int layout;
        const int32_t *level;
        int kind;
        const char *plan;
    } simple[] = {
        {DRAV_SPACE_LAYOUT_RAID, &mirror, 1, "3:3897591968[/dev/sda /dev/sdc /dev/sdd ] "},
        {DRAV_SPACE_LAYOUT_RAID, &stripe, 1,
         "3:3897591968[/dev/sda ] 3:5851095968[/dev/sdc ] 3:7804599968[/dev/sdd ] "},
        {DRAV_SPACE_LAYOUT_EUNIT_RAID, &mirror, 3, "-1:3907029168[/dev/sda /dev/sdc /dev/sdd ] "},
        {DRAV_SPACE_LAYOUT_RAID, nullptr, -1, ""},
    };
    for (const auto &c : simple) {
        SCOPED_TRACE(c.plan);
        req.layoutKind = c.layout;
        req.pLevel = c.level;
        // Both results are reset for each row: the old plan has been freed, and a kind left from
        // the row before could hide one that was not written.
        plan = nullptr;
        kind = 0;
        testsupport::LogCapture log;
        ASSERT_EQ(DRAVSpaceDiskDataPartitionPlan(&req, &plan, &kind), c.kind < 0 ? -1 : 0);
        EXPECT_EQ(Text(Plan(plan)), c.plan);
        if (c.kind < 0) {
            EXPECT_TRUE(log.Has(".*failed to decide partition layout: 1"));
        } else {
            EXPECT_EQ(kind, c.kind);
        }
        DRAVSpacePartitionListFree(plan);
    }
    req.pDisks = nullptr;
    EXPECT_EQ(DRAVSpaceDiskDataPartitionPlan(&req, &plan, &kind), -1);
}

}  // namespace
