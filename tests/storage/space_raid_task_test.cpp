// A storage task on a simulated appliance: an FXR volume on a RAID 1 tier of
// two 2 TB disks grows by a 3 and a 4 TB disk, first made ready by the disk
// init, then through the task runner, against the stateful mdadm, LVM and
// partitioning stand-ins; the RAID 1 to RAID 5 migration on its own; the disk
// checks of a task.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/cxx/child.h"
#include "core/cxx/owners.h"
#include "drav/storage_owners.h"
#include "drav_space.h"
#include "support/appliance.h"
#include "support/containers.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/lvm_tools.h"
#include "support/md_fixture.h"
#include "support/space_fixture.h"

using testsupport::Appliance;
using testsupport::Items;
using Argv = std::vector<std::string>;

namespace {

// Disk sizes in sectors of 512 bytes; FxrVolume multiplies by 512 for the block device. 3907029168
// sectors make about 2.0 TB.
constexpr uint64_t kTB2 = 3907029168, kTB3 = 5860533168, kTB4 = 7814037168;
// The file that the map dump writes. One test deletes it to see that the runner writes it again,
// another compares its whole text.
constexpr char kMap[] = "/tmp/space/space_mapping.xml";

// One notification of the task, copied. hasList keeps a missing item list apart from an empty one:
// stage 8 comes with no list, while a run with nothing to do reports stages 4 and 5 with empty
// lists.
struct Event {
    int stage;
    bool hasList;
    std::vector<std::string> items;
    bool operator==(const Event &) const = default;
};

// Prints {8 none} for an event without a list and {4 []} for one with an empty list, so that a
// failed comparison shows which of the two it was.
std::ostream &operator<<(std::ostream &os, const Event &e) {
    os << "{" << e.stage << (e.hasList ? " [" : " none");
    for (const auto &i : e.items) os << i << " ";
    return os << (e.hasList ? "]}" : "}");
}

// Global because the notify callback receives nothing but the event. The FxrVolume constructor
// clears it, so a test must build its volume before it runs a task.
std::vector<Event> g_events;

// Copies the strings out during the call, so the recorded events do not depend on how long the
// task keeps its list.
void Record(const SPACE_TASK_EVENT *pEvent) {
    Event e{pEvent->stage, pEvent->pItems != nullptr, {}};
    // The hasList test in the loop condition keeps a null pItems from being read.
    for (int i = 0; e.hasList && i < pEvent->pItems->nItem; ++i)
        e.items.emplace_back(QLIBCSzListGet(pEvent->pItems, i));
    g_events.push_back(e);
}

// The caller owns the result and wraps it in an SzListPtr or frees it. Pushing goes through the
// address of l, so l is returned only after the last push.
QLIBSZLIST *List(const std::vector<std::string> &items) {
    QLIBSZLIST *l = QLIBCSzListAlloc(512);
    for (const auto &s : items) QLIBCSzListPush(&l, s.c_str());
    return l;
}

// The calls of the storage tools since the log was last emptied.
std::vector<Argv> ToolCalls() {
    // Leaves out the configuration reads through get_key_value, so that the expected lists hold
    // only partitioning, mdadm and LVM calls and can be compared in full and in order.
    std::vector<Argv> out;
    for (auto &call : Appliance::Calls())
        if (!call.empty() && call[0] != "/bin/get_key_value") out.push_back(call);
    return out;
}

// Used after the setup and between two phases, so that an expected list starts at the step under
// test.
void ForgetCalls() {
    testsupport::WriteFile(testsupport::kCallLog, "");
}

// The space block of the array's members: a volume on vg1.
void VolumeBlock(const std::vector<std::string> &disks, const std::string &uuid) {
    // Writes one and the same block to the disks given. The uuid must be that of the real array,
    // as it ties the block to md2, so the array has to be created first.
    drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
    strcpy(b->szMagic, DRAV_BLOCK_MAGIC);
    b->version = DRAV_BLOCK_VERSION;
    b->type = DRAV_SPACE_TYPE_VOLUME;
    strcpy(b->szPath, "/volume1");
    strcpy(b->szReuseSpaceId, "reuse_1");
    b->cacheMode = 3;
    b->hasLvm = 1;
    strcpy(b->szVgPath, "/dev/vg1");
    strcpy(b->szVgUuid, "vg1-uuid");
    // One physical volume for now; after the expansion the end-to-end test expects 2 here, for md2
    // and md3.
    b->designedPvCount = 1;
    QLIBCSzListPush(&b->pRaidUuids, uuid.c_str());
    qlibc::SzListPtr list(List(disks));
    // A failing ASSERT returns from this helper only. The test is marked as failed, but the
    // constructor that called it goes on.
    ASSERT_EQ(DRAVSpaceDiskBlockSet(list.get(), b.get()), 0);
}

// With md0 and md1 on the space's disks, so that new disks can join them.
constexpr bool kSystemArrays = true;

// An appliance of four internal disks (2, 2, 3 and 4 TB) whose first two
// carry an FXR volume on vg1: one RAID 1 of their partitions 5 (or of sda5
// alone), partitioned as the partitioning stand-in lists them.
class FxrVolume {
  public:
    explicit FxrVolume(bool oneDisk = false, uint64_t dataOffset = 0, bool systemArrays = false) {
        testsupport::InstallGetKeyValue();
        appliance_.Defaults({{"supportraid", "yes"},
                             {"internalportcfg", "0xF"},
                             {"esataportcfg", "0x0"},
                             {"usbportcfg", "0x0"},
                             {"support_buildin_storage", "no"},
                             {"maxdisks", "4"}});
        // The swap of every bay is in use.
        appliance_.Info({{"swap_disks", "1 2 3 4"}});
        testsupport::InstallLvmTools(appliance_);
        testsupport::InstallMdadm();
        testsupport::CoverSysBlock();
        testsupport::MakeDirs("/.machine-fixture");
        testsupport::WriteFile("/.machine-fixture/ms-per-second", "1");
        // The fixed time ends up in the name of the reshape's backup file: 1700000000 is 80000
        // seconds past midnight in UTC, which is 22:13:20, hence the ending 221320 in the expected
        // call.
        testsupport::WriteFile("/.machine-fixture/now", "1700000000\n");
        // The reshape's backup file is named by the local time: the test's zone.
        setenv("TZ", "UTC0", 1);
        // Makes the C library take up the changed TZ at once.
        tzset();
        testsupport::WriteFile("/sbin/sfdisk", testsupport::ReadFile(SFDISK_STANDIN), 0755);
        testsupport::MakeDirs("/tmp/sfdisk-state");
        const struct {
            const char *name;
            uint64_t sectors;
            bool member;
        } disks[] = {{"sda", kTB2, true},
                     {"sdb", kTB2, !oneDisk},
                     {"sdc", kTB3, false},
                     {"sdd", kTB4, false}};
        // Each disk gets its sysfs entry, a size and 64 KiB of zeros as content. Only members get
        // a partition table, so sdc and sdd, and sdb in the one-disk form, begin without
        // partitions.
        for (const auto &d : disks) {
            testsupport::SysDisk(d.name, std::string("MODEL-") + d.name, "running", nullptr);
            testsupport::AddBlockDevice(std::string("/dev/") + d.name, d.sectors * 512);
            testsupport::WriteFile(std::string("/dev/") + d.name, std::string(64 * 1024, '\0'));
            if (d.member)
                testsupport::WriteFile(
                    std::string("/tmp/sfdisk-state/") + d.name,
                    std::string(systemArrays ? testsupport::kSystemPartitions : "") +
                        "3 9437184 3897591968 15\n5 9453280 3897561728 253\n");
        }
        // These mirrors use partitions 1 and 2, which are in the tables only when systemArrays put
        // them there.
        if (systemArrays) {
            EXPECT_TRUE(testsupport::CreateMirror("/dev/md0", {"/dev/sda1", "/dev/sdb1"}));
            EXPECT_TRUE(testsupport::CreateMirror("/dev/md1", {"/dev/sda2", "/dev/sdb2"}));
        }
        std::vector<std::string> members = {"/dev/sda5"};
        if (!oneDisk) members.emplace_back("/dev/sdb5");
        if (dataOffset != 0)
            testsupport::WriteFile(testsupport::kMdadmDataOffset, std::to_string(dataOffset));
        EXPECT_TRUE(testsupport::CreateMirror("/dev/md2", members));
        (void)unlink(testsupport::kMdadmDataOffset);
        // Read back from the array, as the block written next must name it. The tests also use it
        // to tell an array made anew from the first one.
        char uuid[64] = "";
        EXPECT_EQ(DRAVRaidUUIDGet("/dev/md2", uuid, sizeof(uuid)), 1);
        uuid_ = uuid;
        VolumeBlock(oneDisk ? std::vector<std::string>{"/dev/sda"}
                            : std::vector<std::string>{"/dev/sda", "/dev/sdb"},
                    uuid_);
        // The group has 3 MiB, of which 1 MiB is free and 2 MiB belong to the volume. The
        // end-to-end test counts from here: md3 brings another 3 MiB, and the volume then takes
        // the full 6291456 bytes.
        testsupport::SetLvmState(testsupport::LvmPv("/dev/md2", "vg1") +
                                 testsupport::LvmVg("vg1", "vg1-uuid", 3 << 20, 1 << 20) +
                                 testsupport::LvmLv("vg1", "lv", "lv-uuid-vg1", 2 << 20));
        testsupport::AddBlockDevice("/dev/mapper/vg1-lv", 2 << 20);
        // Dumped once the arrays, the block and the volume group stand, so that the map can
        // describe them before the space is read.
        EXPECT_EQ(DRAVSpaceMapFileDump(), 1);
        SPACE_INFO *raw = nullptr;
        EXPECT_EQ(DRAVSpaceInfoGet("/dev/vg1/lv", &raw), 1);
        // If the read failed, raw is still null and so is the space, which the end-to-end test
        // checks before it uses it.
        space_.reset(raw);
        // Drops what the setup itself caused, so that tests see only their own events and calls.
        g_events.clear();
        ForgetCalls();
    }
    // Lent, not handed over: the pointer is good as long as the fixture lives, and changes made
    // through it stay for the rest of the test.
    SPACE_INFO *Space() const { return space_.get(); }
    const std::string &Uuid() const { return uuid_; }

  private:
    // Declared first and so destroyed last: the space is released while the simulated system is
    // still there.
    Appliance appliance_;
    drav::SpaceInfoListPtr space_;
    std::string uuid_;
};

using PlanPtr = qlibc::Owner<SPACE_PARTITION, DRAVSpacePartitionListFree>;

// Only plans; it makes no partitions on the disks. The caller owns the plan and must keep pDisks
// alive during the call. The layout kind handed back is not looked at.
PlanPtr PlanFor(SPACE_INFO *pSpace, const QLIBSZLIST *pDisks) {
    SPACE_PLAN_REQ req = {};
    req.redundancy = 1;
    req.layoutKind = DRAV_SPACE_LAYOUT_FXR;
    req.pDisks = pDisks;
    req.pSpace = pSpace;
    SPACE_PARTITION *plan = nullptr;
    int kind = 0;
    EXPECT_EQ(DRAVSpaceDiskDataPartitionPlan(&req, &plan, &kind), 0);
    return PlanPtr(plan);
}

// The text as sysfs has it, with its newline, so callers compare with "0\n".
std::string Remap(int md) {
    return testsupport::ReadFile("/sys/block/md" + std::to_string(md) + "/md/auto_remap");
}

// Stores the array's record in pOwner and also returns it, so that a check can follow in the same
// expression. The returned pointer is valid until pOwner is reset or destroyed.
RAID_INFO *Array(const char *szPath, drav::RaidInfoPtr *pOwner) {
    RAID_INFO *raw = nullptr;
    EXPECT_EQ(DRAVRaidInfoGet(szPath, &raw), 1) << szPath;
    pOwner->reset(raw);
    return raw;
}

}  // namespace

// Runs in two phases with a call log for each: the disk init partitions sdc and sdd and joins them
// to the system arrays, then the runner works on the plan that the init returned. Both logs are
// compared in full, so an added, dropped or moved tool call fails the test.
TEST(SpaceRaidTask, FxrExpansionEndToEnd) {
    FxrVolume fx(false, 0, kSystemArrays);
    ASSERT_NE(fx.Space(), nullptr);
    ASSERT_EQ(fx.Space()->layoutKind, DRAV_SPACE_LAYOUT_FXR);
    ASSERT_EQ(fx.Space()->raidParity, 1u);
    qlibc::SzListPtr disks(List({"/dev/sdc", "/dev/sdd"}));

    // The new disks made ready for the space: system partitions joined to md0
    // and md1, tier 5 of the space and a new tier 6 on both.
    const SPACE_PLAN_REQ init = {1,      DRAV_SPACE_LAYOUT_FXR, disks.get(), 0, fx.Space(), nullptr,
                                 nullptr};
    // Both results belong to the caller and are put into owners as soon as the call has succeeded.
    QLIBSZLIST *rawPaths = nullptr;
    SPACE_PARTITION *rawPlan = nullptr;
    ASSERT_EQ(DRAVSpaceDiskInit(&init, &rawPaths, &rawPlan), 0);
    qlibc::SzListPtr paths(rawPaths);
    PlanPtr plan(rawPlan);
    // The paths are grouped by tier, not by disk: both partitions 5 come before both partitions 6.
    EXPECT_EQ(Items(paths.get()),
              (std::vector<std::string>{"/dev/sdc5", "/dev/sdd5", "/dev/sdc6", "/dev/sdd6"}));
    // One line per tier with its number, size and disks. Taking items 0 and 1 relies on each tier
    // having two disks, as it has here.
    std::vector<std::string> tiers;
    for (const SPACE_PARTITION *p = plan.get(); p != nullptr; p = p->pNext)
        tiers.push_back(std::to_string(p->partNo) + ":" + std::to_string(p->size) + " " +
                        Items(p->pDisks)[0] + " " + Items(p->pDisks)[1]);
    // Tier 5 has to match partition 5 of the old disks. Tier 6 is what is left on the smaller new
    // disk: the extended partition of sdc ends at 9437184 + 5851081824 = 5860519008, and less the
    // start 3907031104 this gives 1953487904.
    EXPECT_EQ(tiers, (std::vector<std::string>{"5:3897561728 /dev/sdc /dev/sdd",
                                               "6:1953487904 /dev/sdc /dev/sdd"}));
    // The call that reads one partition of a disk, which the code does before it places something
    // relative to that partition.
    auto list = [](const char *disk, int n) {
        return Argv{"/sbin/sfdisk", "-l", "-uS", "-N" + std::to_string(n), disk};
    };
    auto fdisk = [](std::initializer_list<const char *> args) {
        Argv a{"/sbin/sfdisk"};
        a.insert(a.end(), args.begin(), args.end());
        return a;
    };
    auto mdadm = [](std::initializer_list<const char *> args) {
        Argv a{"/sbin/mdadm"};
        a.insert(a.end(), args.begin(), args.end());
        return a;
    };
    // The system partitions of a new disk, the layout read from a system disk.
    auto system = [&](const char *disk, const char *layoutDisk, const char *part1,
                      const char *part2) {
        // The sizes add up to where the extended partition starts: 256 + 4980480 + 4194304 =
        // 9175040, and the gap of 262144 asked for with -N3 leads to 9437184. The second disk
        // reads its layout from sdc, which has become a system disk by then.
        return std::vector<Argv>{
            fdisk({"--fast-delete", "-1", disk}),
            fdisk({"-M1", disk}),
            list(layoutDisk, 1),
            list(layoutDisk, 2),
            fdisk({"-M1", disk}),
            fdisk({"-N1", "-uS", "-q", "-f", "-j256", "-z4980480", "-tfd", "-F", disk}),
            fdisk({"-N2", "-uS", "-q", "-f", "-j0", "-z4194304", "-tfd", "-F", disk}),
            mdadm({"/dev/md0", "-a", "--", part1}),
            mdadm({"/dev/md1", "-a", "--", part2}),
        };
    };
    // Deletes from partition 3 upwards, so that partitions 1 and 2, already members of md0 and
    // md1, survive the cleaning.
    auto clean = [&](const char *disk) {
        return std::vector<Argv>{fdisk({"--fast-delete", "3:128", disk}), fdisk({"-M1", disk})};
    };
    // The system arrays are grown to four disks, two old and two new, before the new partitions
    // are added to them.
    std::vector<Argv> initCalls = {
        // The plan: the layout of the system disks and tier 5 of the space.
        list("/dev/sdb", 1), list("/dev/sdb", 2), list("/dev/sdb", 5),
        mdadm({"--grow", "/dev/md0", "-n", "4"}), mdadm({"--grow", "/dev/md1", "-n", "4"})};
    // Nested by step to keep it readable and flattened below, since the log knows no steps. The
    // repeated cleaning is part of what is expected.
    const std::vector<std::vector<Argv>> steps = {
        system("/dev/sdc", "/dev/sdb", "/dev/sdc1", "/dev/sdc2"),
        system("/dev/sdd", "/dev/sdc", "/dev/sdd1", "/dev/sdd2"),
        // The new disks are cleaned by the init, then by the creation; the
        // space's own disks never are.
        clean("/dev/sdc"),
        clean("/dev/sdd"),
        {list("/dev/sdd", 1), list("/dev/sdd", 2)},
        clean("/dev/sdc"),
        clean("/dev/sdd"),
        // Tier 5 makes the extended partition first, tier 6 follows tier 5.
        clean("/dev/sdc"),
        {fdisk(
             {"-N3", "-E", "-uS", "-q", "-f", "-j262144", "-z5851081824", "-tf", "-F", "/dev/sdc"}),
         list("/dev/sdc", 3),
         fdisk({"-N5", "-uS", "-q", "-f", "-o9453280", "-z3897561728", "-tfd", "-F", "/dev/sdc"})},
        clean("/dev/sdd"),
        {fdisk(
             {"-N3", "-E", "-uS", "-q", "-f", "-j262144", "-z7804585824", "-tf", "-F", "/dev/sdd"}),
         list("/dev/sdd", 3),
         fdisk({"-N5", "-uS", "-q", "-f", "-o9453280", "-z3897561728", "-tfd", "-F", "/dev/sdd"}),
         list("/dev/sdc", 5),
         fdisk(
             {"-N6", "-uS", "-q", "-f", "-o3907031104", "-z1953487904", "-tfd", "-F", "/dev/sdc"}),
         list("/dev/sdd", 5),
         fdisk({"-N6", "-uS", "-q", "-f", "-o3907031104", "-z1953487904", "-tfd", "-F",
                "/dev/sdd"})}};
    for (const auto &step : steps) initCalls.insert(initCalls.end(), step.begin(), step.end());
    EXPECT_EQ(ToolCalls(), initCalls);
    // What the setup wrote, unchanged: the init must not touch the tables of the two disks that
    // hold data.
    const std::string spaceDisk = std::string(testsupport::kSystemPartitions) +
                                  "3 9437184 3897591968 15\n5 9453280 3897561728 253\n";
    // Tier 5 ends at 9453280 + 3897561728 = 3907015008. Tier 6 starts 16096 sectors later, the
    // same gap as between the start of the extended partition and tier 5. Both new disks get the
    // same two lines and differ only in the size of partition 3.
    const std::string tiers56 = "5 9453280 3897561728 253\n6 3907031104 1953487904 253\n";
    const std::pair<const char *, std::string> tables[] = {
        {"sda", spaceDisk},
        {"sdb", spaceDisk},
        {"sdc", testsupport::kSystemPartitions + ("3 9437184 5851081824 15\n" + tiers56)},
        {"sdd", testsupport::kSystemPartitions + ("3 9437184 7804585824 15\n" + tiers56)}};
    for (const auto &[name, table] : tables)
        EXPECT_EQ(testsupport::ReadFile(std::string("/tmp/sfdisk-state/") + name), table) << name;
    EXPECT_EQ(testsupport::MdMembers("/dev/md0"),
              (std::vector<std::string>{"/dev/sda1", "/dev/sdb1", "/dev/sdc1", "/dev/sdd1"}));
    EXPECT_EQ(testsupport::MdMembers("/dev/md1"),
              (std::vector<std::string>{"/dev/sda2", "/dev/sdb2", "/dev/sdc2", "/dev/sdd2"}));

    // The runner on the partitions the init made.
    ForgetCalls();
    // Zeroed first, so that the fields this test does not set are null.
    SPACE_TASK_REQ req = {};
    req.pSpace = fx.Space();
    req.pDisks = disks.get();
    req.fnNotify = Record;
    testsupport::LogCapture log;
    // The events show two passes. Stages 8 to 9 are the conversion of md2, with 10 and 11 around
    // the time the volume is offline. Stage 4 then announces the growth of md2, and the last stage
    // 5 names the new md3 before the grown md2.
    ASSERT_EQ(SpaceRaidTaskRun(&req, plan.get()), 0);

    // Tier 5: its RAID 1 becomes a RAID 5 of its own members, then takes
    // sdc5 and sdd5; tier 6 is a new RAID 1 of sdc6 and sdd6.
    EXPECT_EQ(g_events, (std::vector<Event>{{8, false, {}},
                                            {10, true, {"/volume1"}},
                                            {5, true, {"/dev/md2"}},
                                            {11, true, {"/volume1"}},
                                            {9, false, {}},
                                            {4, true, {"/dev/md2"}},
                                            {5, true, {"/dev/md3", "/dev/md2"}}}));
    // The group is deactivated first because md2 is stopped and created again beneath it. sdb5
    // comes first since the conversion works on the second member, and --assume-clean fits because
    // both halves already hold the same data. The volume is extended over md3 before md2 is grown,
    // so it gains only what md3 brings.
    std::vector<Argv> expected = {
        {"/sbin/vgchange", "-an", "--", "/dev/vg1"},
        {"/sbin/mdadm", "-E", "--", "/dev/sdb5"},
        {"/sbin/mdadm", "-E", "--", "/dev/sdb5"},
        {"/sbin/mdadm", "-S", "--", "/dev/md2"},
        {"/sbin/mdadm", "-C", "/dev/md2", "-e", "1.2", "-amd", "--assume-clean", "-R", "-l1", "-n2",
         "-x0", "-z", "1024", "--data-offset=1024K", "--", "/dev/sdb5", "/dev/sda5"},
        {"/sbin/mdadm", "-E", "--", "/dev/sdb5"},
        {"/sbin/vgchange", "-ay", "--", "/dev/vg1"},
        {"/sbin/mdadm", "-C", "/dev/md3", "-e", "1.2", "-amd", "-R", "-l1", "-n2", "-x0", "--",
         "/dev/sdc6", "/dev/sdd6"},
        {"/sbin/pvcreate", "-ff", "-y", "--metadatasize", "512K", "--", "/dev/md3"},
        {"/sbin/vgextend", "--", "/dev/vg1", "/dev/md3"},
        {"/sbin/mdadm", "-E", "--", "/dev/sdd6"},
        {"/sbin/lvextend", "--alloc", "inherit", "-l100%VG", "--", "/dev/vg1/lv"},
        {"/sbin/mdadm", "/dev/md2", "-a", "--", "/dev/sdc5"},
        {"/sbin/mdadm", "/dev/md2", "-a", "--", "/dev/sdd5"},
        {"/sbin/mdadm", "--grow", "/dev/md2", "-n", "4",
         "--backup-file=/etc/raid/bkp_reshape/md2_20231114_221320"},
        {"/sbin/vgs", "--noheading", "-o", "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size",
         "--separator", "|", "--unit", "b"},
        {"/sbin/vgs", "--noheading", "-o", "pv_name", "--", "/dev/vg1"},
        {"/sbin/vgs", "--noheading", "-o", "lv_name,lv_uuid,lv_size", "--units", "b", "--nosuffix",
         "--separator", "|", "--", "/dev/vg1"},
        // The map dump, which meets md3 before md2, and the blocks written
        // behind the system partitions of every disk.
        {"/sbin/mdadm", "-E", "--", "/dev/sdd6"},
        {"/sbin/mdadm", "-E", "--", "/dev/sdd5"},
    };
    // The disks follow the map's order of arrays: first those of md3, then the four of md2. So sdc
    // and sdd are read twice.
    for (const char *disk :
         {"/dev/sdc", "/dev/sdd", "/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdd"})
        for (int n : {1, 2}) expected.push_back(list(disk, n));
    EXPECT_EQ(ToolCalls(), expected);

    // The arrays as the kernel shows them, the group and the map.
    drav::RaidInfoPtr md2, md3;
    EXPECT_EQ(Array("/dev/md2", &md2)->level, DRAV_RAID_LEVEL_5);
    // Two from the RAID 1 plus sdc5 and sdd5.
    EXPECT_EQ(md2->raidDisks, 4);
    EXPECT_EQ(md2->activeDisks, 4);
    EXPECT_EQ(Array("/dev/md3", &md3)->level, DRAV_RAID_LEVEL_1);
    // 3 MiB from md2 and 3 MiB from md3 make 6291456 bytes, with nothing free because lvextend
    // asked for 100 percent of the group.
    EXPECT_EQ(testsupport::ReadFile(testsupport::kLvmState),
              testsupport::LvmPv("/dev/md2", "vg1") + testsupport::LvmPv("/dev/md3", "vg1") +
                  testsupport::LvmVg("vg1", "vg1-uuid", 6291456, 0) +
                  testsupport::LvmLv("vg1", "lv", "lv-uuid-vg1", 6291456));
    char uuid2[64], uuid3[64];
    ASSERT_EQ(DRAVRaidUUIDGet("/dev/md2", uuid2, sizeof(uuid2)), 1);
    ASSERT_EQ(DRAVRaidUUIDGet("/dev/md3", uuid3, sizeof(uuid3)), 1);
    // Creating the array again gives it a new uuid, so blocks and map have to be rewritten with
    // it; the checks below compare them with the new one.
    EXPECT_NE(fx.Uuid(), uuid2) << "the RAID 1 was made anew";
    auto raid = [](const char *md, const char *uuid, const char *level) {
        return std::string("\t\t\t\t\t<raid path=\"") + md + "\" uuid=\"" + uuid + "\" level=\"" +
               level + "\" version=\"1.2\">\n\t\t\t\t\t</raid>\n";
    };
    // Compared as a whole, so the order counts as well: md3 stands before md2. The designed count
    // of physical volumes has gone from 1 to 2.
    EXPECT_EQ(testsupport::ReadFile(kMap),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n"
              "\t<space path=\"/dev/vg1/lv\" reference=\"/volume1\" >\n\t\t<device>\n"
              "\t\t\t<lvm path=\"/dev/vg1\" uuid=\"vg1-uuid\" designed_pv_counts=\"2\" "
              "status=\"normal\" total_size=\"6291456\" free_size=\"0\" pe_size=\"4194304\">\n"
              "\t\t\t\t<raids>\n" +
                  raid("/dev/md3", uuid3, "raid1") + raid("/dev/md2", uuid2, "raid5") +
                  "\t\t\t\t</raids>\n\t\t\t</lvm>\n\t\t</device>\n\t\t<reference>\n"
                  "\t\t\t<volumes>\n"
                  "\t\t\t\t<volume path=\"/volume1\" dev_path=\"/dev/vg1/lv\">\n"
                  "\t\t\t\t</volume>\n\t\t\t</volumes>\n\t\t</reference>\n\t</space>\n"
                  "</spaces>\n");
    // Every disk carries the block of the space with both arrays.
    for (const char *disk : {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdd"}) {
        SCOPED_TRACE(disk);
        drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
        // sdc and sdd had no block before the run, while sda and sdb had one with the old uuid.
        // All four must now be alike.
        ASSERT_EQ(DRAVSpaceDiskBlockGet(disk, b.get()), 1);
        EXPECT_STREQ(b->szPath, "/volume1");
        EXPECT_STREQ(b->szVgUuid, "vg1-uuid");
        EXPECT_EQ(b->designedPvCount, 2u);
        // Here md2 comes first, unlike in the map.
        EXPECT_EQ(Items(b->pRaidUuids), (std::vector<std::string>{uuid2, uuid3}));
    }
    // The two messages below show that remapping was on while the work went on; at the end the
    // file must say 0 again.
    EXPECT_EQ(Remap(3), "0\n");
    EXPECT_TRUE(log.Has(".*open bad sector of RAID: /dev/md3"));
    EXPECT_TRUE(log.Has(".*close bad sector of RAID: /dev/md3"));
}

// Growing md2 comes after the conversion and the creation of md3, so a failure there leaves
// finished work behind. What must still happen is the closing step for md3.
TEST(SpaceRaidTask, ASecondPassFailureLeavesRemappingOff) {
    FxrVolume fx;
    qlibc::SzListPtr disks(List({"/dev/sdc", "/dev/sdd"}));
    PlanPtr plan = PlanFor(fx.Space(), disks.get());
    SPACE_TASK_REQ req = {};
    req.pSpace = fx.Space();
    req.pDisks = disks.get();
    req.fnNotify = Record;
    // Matches the calls that add a disk to md2. The conversion uses other mdadm calls and still
    // succeeds, which brings the run as far as the second pass.
    testsupport::MdadmFail("/dev/md2 -a", 1);
    testsupport::LogCapture log;
    EXPECT_EQ(SpaceRaidTaskRun(&req, plan.get()), -1);
    EXPECT_TRUE(log.Has(".*Failed to expand RAID \\[/dev/md2\\] by add disks"));
    EXPECT_TRUE(log.Has(".*close bad sector of RAID: /dev/md3"));
    EXPECT_EQ(Remap(3), "0\n") << "the new array's remapping is off again";
    // Stops here if nothing was recorded, since back() on an empty vector is undefined.
    ASSERT_FALSE(g_events.empty());
    // A listener learns of this failure from the return value: the last event is still the start
    // of the growth.
    EXPECT_EQ(g_events.back(), (Event{4, true, {"/dev/md2"}})) << "no stage 5";
}

TEST(SpaceRaidTask, NothingToDo) {
    FxrVolume fx;
    // One disk for a tier of no array: skipped.
    PlanPtr plan(DRAVSpacePartitionListAlloc());
    plan->partNo = 6;
    plan->size = 1953487904;
    // A single disk cannot form a redundant array, and no array exists for partition 6, so the
    // tier is skipped without an error, like the matching case in the decision table.
    QLIBCSzListPush(&plan->pDisks, "/dev/sdc");
    // pDisks stays null here, and the run still succeeds.
    SPACE_TASK_REQ req = {};
    req.pSpace = fx.Space();
    req.fnNotify = Record;
    (void)unlink(kMap);
    EXPECT_EQ(SpaceRaidTaskRun(&req, plan.get()), 0);
    // The events come even without work, with lists that are empty but not null.
    EXPECT_EQ(g_events, (std::vector<Event>{{4, true, {}}, {5, true, {}}}));
    EXPECT_TRUE(testsupport::Exists(kMap)) << "the map is dumped";
    // Calls of other tools are allowed. For mdadm, only -E passes, so no array may be created,
    // changed or stopped.
    for (const Argv &c : ToolCalls())
        EXPECT_TRUE(c[0] != "/sbin/mdadm" || c[1] == "-E") << "only the dump's reads: " << c[1];

    // No request, no space, no plan; a space of another layout.
    testsupport::LogCapture log;
    EXPECT_EQ(SpaceRaidTaskRun(nullptr, plan.get()), -1);
    EXPECT_EQ(SpaceRaidTaskRun(&req, nullptr), -1);
    EXPECT_TRUE(log.Has(".*bad parameters"));
    // Changes the space inside the fixture, so this has to be the last check that needs an FXR
    // layout.
    fx.Space()->layoutKind = DRAV_SPACE_LAYOUT_RAID;
    EXPECT_EQ(SpaceRaidTaskRun(&req, plan.get()), -1);
    EXPECT_TRUE(log.Has(".*Failed to decide partition"));
}

namespace {

// The lock the migration holds, as another process would take it.
int LockTakenElsewhere() {
    // The attempt is made in a forked child, so that it counts as another process. It returns 0
    // when the lock was free, 1 when it was held, and the child gives the lock back before it
    // ends.
    return testsupport::InChild([] {
        const int id = DRAVSpaceLock(0x2, 0);
        if (id < 0) return 1;
        DRAVSpaceUnlock(id);
        return 0;
    });
}

// The events of one conversion, whether it works or the create fails. The same five open the
// end-to-end run.
const std::vector<Event> kMigrationStages = {{8, false, {}},
                                             {10, true, {"/volume1"}},
                                             {5, true, {"/dev/md2"}},
                                             {11, true, {"/volume1"}},
                                             {9, false, {}}};

}  // namespace

// The data must stay at the same sector when the array is created again, or the volume group would
// no longer be found where it was. The offset set here, 4096 sectors, is 2048K, unlike the 1024K
// of the end-to-end run, so a fixed value in the code would show.
TEST(SpaceRaidTask, MigrationKeepsTheDataOffset) {
    FxrVolume fx(true, 4096);
    drav::RaidInfoPtr md2;
    RAID_INFO *raid = Array("/dev/md2", &md2);
    ASSERT_EQ(raid->raidDisks, 1);
    // Comes after the array is read, so that calls made for that reading are not in the expected
    // list.
    ForgetCalls();
    // In order: the space, its array, the member that holds the data, the partition that joins,
    // and the callback. Unlike in the end-to-end run the second partition has no data yet, so the
    // create must come without --assume-clean.
    const SPACE_MIGRATE_REQ req = {fx.Space(), raid, "/dev/sda5", "/dev/sdc5", Record};
    ASSERT_EQ(DRAVSpaceMigrateRaid1To5(&req), 0);
    EXPECT_EQ(g_events, kMigrationStages);
    // One member in sync: the new RAID 1 resyncs onto sdc5 over the old data offset.
    EXPECT_EQ(ToolCalls(),
              (std::vector<Argv>{
                  {"/sbin/vgchange", "-an", "--", "/dev/vg1"},
                  {"/sbin/mdadm", "-E", "--", "/dev/sda5"},
                  {"/sbin/mdadm", "-E", "--", "/dev/sda5"},
                  {"/sbin/mdadm", "-S", "--", "/dev/md2"},
                  {"/sbin/mdadm", "-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-l1", "-n2", "-x0",
                   "-z", "1024", "--data-offset=2048K", "--", "/dev/sda5", "/dev/sdc5"},
                  {"/sbin/mdadm", "-E", "--", "/dev/sdc5"},
                  {"/sbin/vgchange", "-ay", "--", "/dev/vg1"},
              }));
    // A second owner, since raid still describes the array as it was before the conversion and
    // belongs to md2.
    drav::RaidInfoPtr after;
    EXPECT_EQ(Array("/dev/md2", &after)->level, DRAV_RAID_LEVEL_5);
    // The conversion gives a RAID 5 of just two disks; growing it is a separate step of the
    // runner.
    EXPECT_EQ(after->raidDisks, 2);
    // The new member's data lies where the old array kept it, as mdadm tells.
    const char *examine[] = {"/sbin/mdadm", "-E", "--", "/dev/sdc5", nullptr};
    // Asks the tool itself instead of trusting the argument it was given. The offset is read from
    // sdc5, which had no superblock before.
    std::string told;
    int status = 0;
    ASSERT_TRUE(
        qlibc::proc::CaptureOutput(examine[0], const_cast<char *const *>(examine), &told, &status));
    EXPECT_NE(told.find("Data Offset : 4096 sectors"), std::string::npos) << told;
    EXPECT_EQ(LockTakenElsewhere(), 0);
    drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
    // The setup wrote a block to sda only, so a block on sdc can only come from the conversion.
    ASSERT_EQ(DRAVSpaceDiskBlockGet("/dev/sdc", b.get()), 1) << "the new member's disk";
    char uuid[64];
    ASSERT_EQ(DRAVRaidUUIDGet("/dev/md2", uuid, sizeof(uuid)), 1);
    // Just one uuid, that of the new array: the old one must not be left in the list.
    EXPECT_EQ(Items(b->pRaidUuids), (std::vector<std::string>{uuid}));
}

// The create fails after the old array has been stopped, the point where a plain return would
// leave the volume without its array. The test expects the way back: assemble, activate the group,
// release the lock, and still answer -1.
TEST(SpaceRaidTask, AFailedCreateAssemblesTheOldArrayAgain) {
    FxrVolume fx(true);
    drav::RaidInfoPtr md2;
    RAID_INFO *raid = Array("/dev/md2", &md2);
    ForgetCalls();
    testsupport::MdadmFail("-C /dev/md2", 1);
    testsupport::LogCapture log;
    const SPACE_MIGRATE_REQ req = {fx.Space(), raid, "/dev/sda5", "/dev/sdc5", Record};
    EXPECT_EQ(DRAVSpaceMigrateRaid1To5(&req), -1);
    EXPECT_TRUE(log.Has(".*Failed to create /dev/md2 \\(RAID-1\\): designed: 2, spare: 0"));
    EXPECT_TRUE(log.Has(".*failed to migrate RAID /dev/md2"));
    const std::vector<Argv> calls = ToolCalls();
    // Guards the index below, which counts from the end of the list.
    ASSERT_GE(calls.size(), 3u);
    // Only the old member is named, and --run starts the array with it. This has to come before
    // the group is activated, because the group lies on md2.
    EXPECT_EQ(calls[calls.size() - 2],
              (Argv{"/sbin/mdadm", "/dev/md2", "-A", "--run", "--", "/dev/sda5"}));
    EXPECT_EQ(calls.back(), (Argv{"/sbin/vgchange", "-ay", "--", "/dev/vg1"}));
    drav::RaidInfoPtr again;
    EXPECT_EQ(Array("/dev/md2", &again)->level, DRAV_RAID_LEVEL_1);
    EXPECT_EQ(LockTakenElsewhere(), 0);
    // The closing stages 11 and 9 are reported on failure too, so a listener that reacted to 8 and
    // 10 gets their counterparts.
    EXPECT_EQ(g_events, kMigrationStages);
}

TEST(SpaceRaidTask, AnUnreadableDataOffsetStopsBeforeTheArrayStops) {
    FxrVolume fx(true);
    drav::RaidInfoPtr md2;
    RAID_INFO *raid = Array("/dev/md2", &md2);
    // A member whose superblock tells no data offset.
    testsupport::MdadmExamine("/dev/sde5",
                              "/dev/sde5:\n          Magic : a92b4efc\n        Version : 1.2\n");
    ForgetCalls();
    testsupport::LogCapture log;
    const SPACE_MIGRATE_REQ req = {fx.Space(), raid, "/dev/sde5", "/dev/sdc5", Record};
    EXPECT_EQ(DRAVSpaceMigrateRaid1To5(&req), -1);
    EXPECT_TRUE(log.Has(".*Failed to get data offset of RAID: /dev/md2"));
    // There is no -S in the list: the offset is read while the array still runs, so only the group
    // has to be activated again and nothing needs to be assembled.
    EXPECT_EQ(ToolCalls(), (std::vector<Argv>{{"/sbin/vgchange", "-an", "--", "/dev/vg1"},
                                              {"/sbin/mdadm", "-E", "--", "/dev/sda5"},
                                              {"/sbin/mdadm", "-E", "--", "/dev/sde5"},
                                              {"/sbin/vgchange", "-ay", "--", "/dev/vg1"}}));
    drav::RaidInfoPtr still;
    EXPECT_EQ(Array("/dev/md2", &still)->level, DRAV_RAID_LEVEL_1);
    EXPECT_EQ(LockTakenElsewhere(), 0);
    // A request without the data's member is refused as bad parameters.
    const SPACE_MIGRATE_REQ missing = {fx.Space(), raid, nullptr, "/dev/sdc5", Record};
    EXPECT_EQ(DRAVSpaceMigrateRaid1To5(&missing), -1);
    EXPECT_TRUE(log.Has(".*bad parameters"));
}

// The map lists a volume, an SSD cache and an unused space. The disks tried belong to the cache
// and to the unused space, so the check has to look at more than volumes.
TEST(SpaceRaidTask, DisksOfEverySpaceTypeAreRefused) {
    Appliance appliance;
    appliance.Defaults({{"supportraid", "yes"},
                        {"internalportcfg", "0xF"},
                        {"esataportcfg", "0x0"},
                        {"usbportcfg", "0x0"}});
    // The map names only the arrays, not their disks. Which disk belongs to which space follows
    // from the md entries written below, such as sdc3 in md3.
    std::string map = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n";
    const std::vector<std::pair<int, std::string>> spaces = {
        {2, "/volume1"}, {3, "@ssd_cache"}, {4, "@unused"}};
    for (const auto &[md, ref] : spaces) {
        const std::string dev = "/dev/md" + std::to_string(md);
        map += "\t<space path=\"" + dev + "\" reference=\"" + ref + "\" >\n\t\t<device>\n" +
               "\t\t\t<raid path=\"" + dev + "\" uuid=\"u" + std::to_string(md) +
               "\" level=\"raid1\" version=\"1.2\">\n\t\t\t</raid>\n\t\t</device>\n\t</space>\n";
    }
    testsupport::WriteSpaceMap(map + "</spaces>\n");
    testsupport::WriteMdArray(testsupport::Mirror(2, {"sda3", "sdb3"}));
    testsupport::WriteMdArray(testsupport::Mirror(3, {"sdc3"}));
    testsupport::WriteMdArray(testsupport::Mirror(4, {"sdd3"}));
    // A bare space with layout and type only; it has no entry in the map, so both disks count as
    // belonging to another space.
    SPACE_INFO space = {};
    space.layoutKind = DRAV_SPACE_LAYOUT_FXR;
    space.type = DRAV_SPACE_TYPE_VOLUME;
    for (const char *disk : {"/dev/sdc", "/dev/sdd"}) {
        SCOPED_TRACE(disk);
        qlibc::SzListPtr disks(List({disk}));
        SPACE_TASK_REQ req = {};
        req.pSpace = &space;
        req.pDisks = disks.get();
        testsupport::LogCapture log;
        // Reset for each disk, so that the code is shown to be set anew by each refusal.
        QLIBCErrSet(0);
        // A refusal is 0 here, not -1; the reason is in the error code and the log.
        EXPECT_EQ(SpaceTaskDiskCheck(DRAV_SPACE_TASK_EXPAND, &req), 0);
        EXPECT_EQ(QLIBCErrGet(), 0xDA00);
        EXPECT_TRUE(log.Has(".*stop expanding space, because 1 of disk is in used\\."));
    }
    // A custom RAID with disk groups is checked group by group.
    space.layoutKind = DRAV_SPACE_LAYOUT_RAID;
    qlibc::SzListPtr disks(List({"/dev/sdd"}));
    // The group only borrows the disk list, which is declared before it and outlives it. The
    // request leaves pDisks null, so the disk can be found through the group alone.
    SPACE_DISK_GROUP group = {};
    group.pDisks = disks.get();
    group.target.isNew = 1;
    SPACE_TASK_REQ req = {};
    req.pSpace = &space;
    req.pGroups = &group;
    testsupport::LogCapture log;
    EXPECT_EQ(SpaceTaskDiskCheck(DRAV_SPACE_TASK_EXPAND, &req), 0);
    // The check by groups logs the word repairing for this expand task too.
    EXPECT_TRUE(log.Has(".*stop repairing space, because 1 of disk is in used\\."));
    req.pSpace = nullptr;
    // Missing arguments give the same 0 as a refused disk, so a caller that tests for 0 stops in
    // both cases.
    EXPECT_EQ(SpaceTaskDiskCheck(DRAV_SPACE_TASK_EXPAND, &req), 0);
    EXPECT_EQ(SpaceTaskDiskCheckWhole(DRAV_SPACE_TASK_EXPAND, nullptr), 0);
    EXPECT_TRUE(log.Has(".*bad parameters"));
}

// The answer depends on the type of the space alone, as layout and disk stay the same. /dev/sdz is
// not set up on the appliance, so type 32 succeeds without a usable disk.
TEST(SpaceRaidTask, DiskInitByType) {
    Appliance appliance;
    qlibc::SzListPtr disks(List({"/dev/sdz"}));
    SPACE_INFO space = {};
    space.layoutKind = DRAV_SPACE_LAYOUT_FXR;
    const struct {
        uint32_t type;
        int answer;
    } cases[] = {{32, 0}, {DRAV_SPACE_TYPE_SSD_CACHE, -1}, {DRAV_SPACE_TYPE_VOLUME, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        space.type = c.type;
        // Starts with a list instead of null to prove that the call clears the result, on success
        // and on failure. The second pointer keeps the list reachable, because the call overwrites
        // paths without freeing what was there.
        QLIBSZLIST *paths = List({"left over"});
        QLIBSZLIST *given = paths;
        testsupport::LogCapture log;
        EXPECT_EQ(SpaceTaskDiskInit(&space, disks.get(), nullptr, &paths), c.answer);
        EXPECT_EQ(paths, nullptr) << "nothing handed back";
        QLIBCSzListFree(given);
        if (c.answer < 0) {
            EXPECT_TRUE(log.Has(".*failed to init disks"));
        }
    }
    QLIBSZLIST *paths = nullptr;
    // The space, the disks and the result pointer are required. The third argument may be null, as
    // the type 32 case above shows.
    EXPECT_EQ(SpaceTaskDiskInit(nullptr, disks.get(), nullptr, &paths), -1);
    EXPECT_EQ(SpaceTaskDiskInit(&space, nullptr, nullptr, &paths), -1);
    EXPECT_EQ(SpaceTaskDiskInit(&space, disks.get(), nullptr, nullptr), -1);
}
