// The RAID actions an FXR space needs for the tiers of a partition plan: a
// table of arrays and plans to the actions decided, with their md paths,
// levels and partitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav_space.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/md_fixture.h"

namespace {

// One array the space already has. The level is a DRAV_RAID_LEVEL bit, not the kernel's number,
// and members lists only the partitions that are seen, so a degraded two-disk array has raidDisks
// 2 and one member.
struct Array {
    int number, level, raidDisks, status;
    std::vector<std::string> members;
};

// One tier of the plan. The decision appends partNo to a disk's name to get the partition, so
// partNo 5 with /dev/sdb comes out as /dev/sdb5 in the actions.
struct Node {
    int partNo;
    std::vector<std::string> disks;
};

// A copy of one decided action that compares by value and does not point into the list it came
// from. For the conversions 7 and 8 the expected level is the one the array has before the change,
// R1, not the level it is converted to.
struct Action {
    int action;
    std::string md;
    int level;
    std::vector<std::string> partitions;
    // The order of the partitions counts too: for a conversion or a growth it tells which disk is
    // used first.
    bool operator==(const Action &) const = default;
};

// Lets googletest print readable actions when a comparison fails, for example {5 /dev/md2 level N
// [/dev/sdc5 ]}, with N the level bit in decimal.
std::ostream &operator<<(std::ostream &os, const Action &a) {
    os << "{" << a.action << " " << a.md << " level " << a.level << " [";
    for (const auto &p : a.partitions) os << p << " ";
    return os << "]}";
}

// Turns a level bit into the number the simulated sysfs entry needs. Whatever is not RAID 0, 1 or
// 5 falls to 6, so a new level needs its own case here.
int KernelLevel(int bit) {
    switch (bit) {
        case DRAV_RAID_LEVEL_0:
            return 0;
        case DRAV_RAID_LEVEL_1:
            return 1;
        case DRAV_RAID_LEVEL_5:
            return 5;
        default:
            return 6;
    }
}

// The space's arrays as records and as the kernel shows them (so that new
// arrays get other names), and the plan; everything freed with the object.
class Tiers {
  public:
    // Builds the same arrays twice, as RAID_INFO records hung on the space and as md entries of
    // the simulated kernel. Both are needed: the decision judges a tier by the records, while the
    // kernel's entries keep md2 from being handed out again.
    Tiers(int layout, int redundancy, const std::vector<Array> &arrays,
          const std::vector<Node> &nodes) {
        space_ = DRAVSpaceInfoAlloc();
        space_->layoutKind = layout;
        space_->raidParity = redundancy;
        snprintf(space_->szPath, sizeof(space_->szPath), "/dev/vg1");
        for (const Array &a : arrays) {
            RAID_INFO *info = DRAVRaidInfoAlloc();
            info->number = a.number;
            snprintf(info->path, sizeof(info->path), "/dev/md%d", a.number);
            info->level = a.level;
            info->raidDisks = a.raidDisks;
            info->status = a.status;
            // Members are appended at the tail because their order has meaning: a healthy two-disk
            // RAID 1 is converted on its second member, /dev/sdb5 in the table.
            RAID_DISK *tail = nullptr;
            for (const auto &m : a.members) {
                RAID_DISK *d = DRAVRaidDiskListAlloc();
                snprintf(d->path, sizeof(d->path), "%s", m.c_str());
                if (tail == nullptr)
                    info->disks = d;
                else
                    tail->next = d;
                tail = d;
            }
            // The zeroed node ends the list until another is linked behind it. It goes to the
            // space with raids_ and is freed along with it.
            RAID_LIST *node = static_cast<RAID_LIST *>(calloc(1, sizeof(RAID_LIST)));
            node->info = info;
            *raidTail_ = node;
            // raidTail_ holds the address of the slot for the next node: raids_ itself at first,
            // then the next field of the last node. This keeps the table's order without a special
            // case for the first array.
            raidTail_ = &node->next;
            testsupport::MdArray md;
            md.number = a.number;
            md.kernelLevel = KernelLevel(a.level);
            // The kernel side shows the full number of active disks even for a degraded or crashed
            // case. The state under test comes from info->status, and the missing disk from the
            // shorter member list.
            md.raidDisks = md.activeDisks = a.raidDisks;
            testsupport::WriteMdArray(md);
        }
        // Set after the loop, since raids_ is null until the first node is linked. A case without
        // arrays leaves the space with an empty list.
        space_->pRaidList = raids_;
        // Nodes are put in front of the list, so walking the tiers backwards leaves the plan in
        // the order of the table.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            SPACE_PARTITION *p = DRAVSpacePartitionListAlloc();
            p->partNo = it->partNo;
            // A size that differs per tier, 1005 for partition 5, so that a test can tell from
            // which tier an action took its size.
            p->size = 1000 + it->partNo;
            for (const auto &d : it->disks) QLIBCSzListPush(&p->pDisks, d.c_str());
            p->pNext = plan_;
            plan_ = p;
        }
    }
    ~Tiers() {
        // The md entries go first because their numbers are read from the records that the next
        // call frees.
        for (const RAID_LIST *r = raids_; r != nullptr; r = r->next)
            testsupport::RemoveMdArray(r->info->number);
        DRAVSpaceInfoListFree(space_);  // with its arrays
        DRAVSpacePartitionListFree(plan_);
    }
    // Both lists are owned here and lent to the calls under test. The decision may empty the disk
    // lists of the plan, but its nodes stay for the destructor to free.
    SPACE_INFO *space_ = nullptr;
    SPACE_PARTITION *plan_ = nullptr;

  private:
    // The same list as space_->pRaidList once the constructor is done, so it must not be freed on
    // its own. The object has to stay where it was built, as raidTail_ may point into it.
    RAID_LIST *raids_ = nullptr;
    RAID_LIST **raidTail_ = &raids_;
};

// Copies the list into values and leaves it to the caller to free. A null list gives an empty
// vector, which is what a case without expected actions compares against.
std::vector<Action> Actions(const SPACE_RAID_ACTION *a) {
    std::vector<Action> v;
    for (; a != nullptr; a = a->pNext) {
        Action x{a->action, a->szMdPath, a->level, {}};
        // Relies on each action having a partition list; there is no check for null.
        for (int i = 0; i < a->pPartitions->nItem; ++i)
            x.partitions.push_back(QLIBCSzListGet(a->pPartitions, i));
        v.push_back(x);
    }
    return v;
}

constexpr int R1 = DRAV_RAID_LEVEL_1, R5 = DRAV_RAID_LEVEL_5, R6 = DRAV_RAID_LEVEL_6;
constexpr int kNormal = DRAV_RAID_STATUS_NORMAL, kDegraded = DRAV_RAID_STATUS_DEGRADED;

}  // namespace

// Action numbers as the cases use them: 1 creates an array, 4 repairs, 5 adds a disk, 7 turns
// Basic into RAID 1 and 8 turns RAID 1 into RAID 5. In the three-tier case md paths follow the
// plan while the list does not: tier 6 gets md3 and tier 7 gets md4, yet the action of tier 7
// stands before that of tier 6.
TEST(SpaceRaidAction, DecisionTable) {
    const struct {
        const char *what;
        int layout, redundancy, task;
        std::vector<Array> arrays = {};
        std::vector<Node> plan;
        // Zero does not promise an action: a tier that cannot form an array is skipped and an
        // unknown layout decides nothing, both with answer 0 and an empty list.
        int answer = 0;
        std::vector<Action> actions = {};
        // A regular expression for the log, which is why the parentheses around 3 are escaped. It
        // must be set wherever the answer is not 0, since the loop passes it on without a check.
        const char *message = nullptr;
    } cases[] = {
        {.what = "a new space of two disks",
         .layout = 1,
         .redundancy = 1,
         .task = 5,
         .plan = {{5, {"/dev/sda", "/dev/sdb"}}},
         .actions = {{1, "/dev/md2", R1, {"/dev/sda5", "/dev/sdb5"}}}},
        {.what = "one-disk RAID 1 and one new disk: Basic to RAID 1",
         .layout = 1,
         .redundancy = 1,
         .task = 5,
         .arrays = {{.number = 2,
                     .level = R1,
                     .raidDisks = 1,
                     .status = kNormal,
                     .members = {"/dev/sda5"}}},
         .plan = {{5, {"/dev/sdb"}}},
         .actions = {{7, "/dev/md2", R1, {"/dev/sdb5"}}}},
        {.what = "one-disk RAID 1 and two new disks: to RAID 5 with the first, grown by the second",
         .layout = 1,
         .redundancy = 1,
         .task = 5,
         .arrays = {{.number = 2,
                     .level = R1,
                     .raidDisks = 1,
                     .status = kNormal,
                     .members = {"/dev/sda5"}}},
         .plan = {{5, {"/dev/sdb", "/dev/sdc"}}},
         .actions = {{8, "/dev/md2", R1, {"/dev/sdb5"}}, {5, "/dev/md2", R1, {"/dev/sdc5"}}}},
        {.what = "two-disk RAID 1: to RAID 5 on its second member, grown by the new disk",
         .layout = 1,
         .redundancy = 1,
         .task = 5,
         .arrays = {{.number = 2,
                     .level = R1,
                     .raidDisks = 2,
                     .status = kNormal,
                     .members = {"/dev/sda5", "/dev/sdb5"}}},
         .plan = {{5, {"/dev/sdc"}}},
         .actions = {{8, "/dev/md2", R1, {"/dev/sdb5"}}, {5, "/dev/md2", R1, {"/dev/sdc5"}}}},
        {.what = "degraded two-disk RAID 1 without its second member and two new disks",
         .layout = 1,
         .redundancy = 1,
         .task = 4,
         .arrays = {{.number = 2,
                     .level = R1,
                     .raidDisks = 2,
                     .status = kDegraded,
                     .members = {"/dev/sda5"}}},
         .plan = {{5, {"/dev/sdc", "/dev/sdd"}}},
         .actions = {{8, "/dev/md2", R1, {"/dev/sdc5"}}, {5, "/dev/md2", R1, {"/dev/sdd5"}}}},
        {.what = "degraded RAID 1 and one new disk: repaired",
         .layout = 1,
         .redundancy = 1,
         .task = 4,
         .arrays = {{.number = 2,
                     .level = R1,
                     .raidDisks = 2,
                     .status = kDegraded,
                     .members = {"/dev/sda5"}}},
         .plan = {{5, {"/dev/sdc"}}},
         .actions = {{4, "/dev/md2", R1, {"/dev/sdc5"}}}},
        {.what = "degraded RAID 5 and two new disks: repaired, then grown",
         .layout = 1,
         .redundancy = 1,
         .task = 5,
         .arrays = {{.number = 2,
                     .level = R5,
                     .raidDisks = 3,
                     .status = kDegraded,
                     .members = {"/dev/sda5", "/dev/sdb5"}}},
         .plan = {{5, {"/dev/sdd", "/dev/sde"}}},
         .actions = {{4, "/dev/md2", R5, {"/dev/sdd5"}}, {5, "/dev/md2", R5, {"/dev/sde5"}}}},
        {.what = "a crashed tier",
         .layout = 1,
         .redundancy = 1,
         .task = 5,
         .arrays = {{.number = 2,
                     .level = R5,
                     .raidDisks = 3,
                     .status = DRAV_RAID_STATUS_CRASHED,
                     .members = {"/dev/sda5"}}},
         .plan = {{5, {"/dev/sdd"}}},
         .answer = -1,
         .message = ".*RAID should not be crashed"},
        {.what = "a tier without array and one disk",
         .layout = 1,
         .redundancy = 1,
         .task = 5,
         .arrays = {{.number = 2,
                     .level = R1,
                     .raidDisks = 2,
                     .status = kNormal,
                     .members = {"/dev/sda5", "/dev/sdb5"}}},
         .plan = {{6, {"/dev/sdc"}}}},
        {.what = "two new tiers get two md paths; A, B, C stand as A, C, B",
         .layout = 1,
         .redundancy = 1,
         .task = 5,
         .arrays = {{.number = 2,
                     .level = R5,
                     .raidDisks = 3,
                     .status = kNormal,
                     .members = {"/dev/sda5", "/dev/sdb5", "/dev/sdc5"}}},
         .plan = {{5, {"/dev/sdd"}},
                  {6, {"/dev/sdb", "/dev/sdc", "/dev/sdd"}},
                  {7, {"/dev/sdc", "/dev/sdd"}}},
         .actions = {{5, "/dev/md2", R5, {"/dev/sdd5"}},
                     {1, "/dev/md4", R1, {"/dev/sdc7", "/dev/sdd7"}},
                     {1, "/dev/md3", R5, {"/dev/sdb6", "/dev/sdc6", "/dev/sdd6"}}}},
        {.what = "redundancy 2: four disks make a RAID 6, three are skipped",
         .layout = 1,
         .redundancy = 2,
         .task = 5,
         .plan = {{5, {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdd"}},
                  {6, {"/dev/sdb", "/dev/sdc", "/dev/sdd"}}},
         .actions = {{1, "/dev/md2", R6, {"/dev/sda5", "/dev/sdb5", "/dev/sdc5", "/dev/sdd5"}}}},
        {.what = "redundancy 3",
         .layout = 1,
         .redundancy = 3,
         .task = 5,
         .plan = {{5, {"/dev/sda", "/dev/sdb"}}},
         .answer = -1,
         .message = ".*redundant disk count \\(3\\) should be 1 or 2"},
        {.what = "a RAID 0 tier",
         .layout = 1,
         .redundancy = 1,
         .task = 5,
         .arrays = {{.number = 2,
                     .level = DRAV_RAID_LEVEL_0,
                     .raidDisks = 2,
                     .status = kNormal,
                     .members = {"/dev/sda5", "/dev/sdb5"}}},
         .plan = {{5, {"/dev/sdc"}}},
         .answer = -1,
         .message = ".*FXR RAID should not contains RAID other than RAID 1/5/6"},
        {.what = "two-disk RAID 1 with one member seen, not degraded",
         .layout = 1,
         .redundancy = 1,
         .task = 5,
         .arrays = {{.number = 2,
                     .level = R1,
                     .raidDisks = 2,
                     .status = kNormal,
                     .members = {"/dev/sda5"}}},
         .plan = {{5, {"/dev/sdc"}}},
         .answer = -1,
         .message = ".*illegal designed disk count: 2 , only 1 disk has been seen"},
        {.what = "three-disk RAID 1",
         .layout = 1,
         .redundancy = 1,
         .task = 5,
         .arrays = {{.number = 2,
                     .level = R1,
                     .raidDisks = 3,
                     .status = kNormal,
                     .members = {"/dev/sda5", "/dev/sdb5", "/dev/sdc5"}}},
         .plan = {{5, {"/dev/sdd"}}},
         .answer = -1,
         .message = ".*illegal designed disk count: 3 $"},
        {.what = "a task other than repair or expand",
         .layout = 1,
         .redundancy = 1,
         .task = 6,
         .plan = {{5, {"/dev/sda"}}},
         .answer = -1,
         .message = ".*Not support task for sysdef RAID: 6"},
        {.what = "custom RAID",
         .layout = 2,
         .redundancy = 1,
         .task = 5,
         .plan = {{3, {"/dev/sda"}}},
         .answer = -1,
         .message = ".*Not support customize and Multiple RAID yet"},
        {.what = "multiple RAID",
         .layout = 6,
         .redundancy = 1,
         .task = 5,
         .plan = {{3, {"/dev/sda"}}},
         .answer = -1,
         .message = ".*Not support customize and Multiple RAID yet"},
        {.what = "single disk",
         .layout = 3,
         .redundancy = 1,
         .task = 5,
         .plan = {{3, {"/dev/sda"}}},
         .answer = -1,
         .message = ".*Single Disk Space can not decide RAID action"},
        {.what = "old expansion-unit RAID",
         .layout = 5,
         .redundancy = 1,
         .task = 5,
         .plan = {{3, {"/dev/sda"}}},
         .answer = -1,
         .message = ".*Not support old EBox RAID yet"},
        {.what = "an unknown layout",
         .layout = 9,
         .redundancy = 1,
         .task = 5,
         .plan = {{3, {"/dev/sda"}}}},
    };
    // Everything is built anew for each case because a decision uses up the plan. At the end of a
    // round the tiers are destroyed before the appliance, so their md entries are removed while
    // the simulated system still stands.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Appliance appliance;
        appliance.Defaults({{"supportraid", "yes"},
                            {"internalportcfg", "0xFF"},
                            {"esataportcfg", "0x0"},
                            {"usbportcfg", "0x0"}});
        Tiers tiers(c.layout, c.redundancy, c.arrays, c.plan);
        testsupport::LogCapture log;
        // Starts as null so that a call that answers 0 without storing a list, as an unknown
        // layout may, still compares as no actions.
        SPACE_RAID_ACTION *list = nullptr;
        EXPECT_EQ(DRAVSpaceRaidActionDecide(c.task, tiers.space_, tiers.plan_, &list), c.answer);
        if (c.answer == 0) {
            // The comparison works on copies, so the list can be freed right after it whether or
            // not it matched.
            EXPECT_EQ(Actions(list), c.actions);
            DRAVSpaceRaidActionListFree(list);
        } else {
            EXPECT_TRUE(log.Has(c.message));
        }
    }
}

// Covers what the table does not show: the effect on the plan, the tier's size in the action, the
// error for null arguments and the order in which the list insert links actions.
TEST(SpaceRaidAction, TheDisksTakenLeaveThePlanAndBadCallsFail) {
    testsupport::Appliance appliance;
    appliance.Defaults({{"supportraid", "yes"},
                        {"internalportcfg", "0xFF"},
                        {"esataportcfg", "0x0"},
                        {"usbportcfg", "0x0"}});
    Tiers tiers(
        1, 1,
        {{.number = 2, .level = R1, .raidDisks = 1, .status = kNormal, .members = {"/dev/sda5"}}},
        {{5, {"/dev/sdb", "/dev/sdc"}}});
    SPACE_RAID_ACTION *list = nullptr;
    ASSERT_EQ(DRAVSpaceRaidActionDecide(5, tiers.space_, tiers.plan_, &list), 0);
    // The conversion took /dev/sdb and the growth took /dev/sdc, so the tier is still in the plan
    // but has no disks left. A caller who needs the disks afterwards must keep a copy.
    EXPECT_EQ(tiers.plan_->pDisks->nItem, 0);
    // The constructor of Tiers gave partition 5 the size 1000 + 5.
    EXPECT_EQ(list->size, 1005u) << "the tier's size";
    DRAVSpaceRaidActionListFree(list);
    testsupport::LogCapture log;
    // Cleared first, so that the code read below can only come from the failing call.
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVSpaceRaidActionDecide(5, nullptr, tiers.plan_, &list), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_TRUE(log.Has(".*Bad parameters"));
    // The space, the plan and the result pointer are left out one at a time, so each of the three
    // checks is needed for these calls to give -1.
    EXPECT_EQ(DRAVSpaceRaidActionDecide(5, tiers.space_, nullptr, &list), -1);
    EXPECT_EQ(DRAVSpaceRaidActionDecide(5, tiers.space_, tiers.plan_, nullptr), -1);

    // The first action stays first, later ones follow it newest first.
    SPACE_RAID_ACTION *head = nullptr;
    // Traced: 1 becomes the head, 4 is linked behind it, then 5 goes directly behind the head and
    // pushes 4 back, giving 1, 5, 4. This is the same pattern as A, C, B in the table.
    for (int action : {1, 4, 5}) {
        SPACE_RAID_ACTION *a = DRAVSpaceRaidActionAlloc();
        ASSERT_NE(a, nullptr);
        a->action = action;
        // From here the list owns the action, and the one free through head releases all three.
        SpaceRaidActionListInsert(&head, a);
    }
    std::vector<int> order;
    for (const SPACE_RAID_ACTION *a = head; a != nullptr; a = a->pNext) order.push_back(a->action);
    EXPECT_EQ(order, (std::vector<int>{1, 5, 4}));
    DRAVSpaceRaidActionListFree(head);
}
