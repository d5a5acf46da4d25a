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

struct Array {
    int number, level, raidDisks, status;
    std::vector<std::string> members;
};

struct Node {
    int partNo;
    std::vector<std::string> disks;
};

struct Action {
    int action;
    std::string md;
    int level;
    std::vector<std::string> partitions;
    bool operator==(const Action &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Action &a) {
    os << "{" << a.action << " " << a.md << " level " << a.level << " [";
    for (const auto &p : a.partitions) os << p << " ";
    return os << "]}";
}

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
            RAID_LIST *node = static_cast<RAID_LIST *>(calloc(1, sizeof(RAID_LIST)));
            node->info = info;
            *raidTail_ = node;
            raidTail_ = &node->next;
            testsupport::MdArray md;
            md.number = a.number;
            md.kernelLevel = KernelLevel(a.level);
            md.raidDisks = md.activeDisks = a.raidDisks;
            testsupport::WriteMdArray(md);
        }
        space_->pRaidList = raids_;
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            SPACE_PARTITION *p = DRAVSpacePartitionListAlloc();
            p->partNo = it->partNo;
            p->size = 1000 + it->partNo;
            for (const auto &d : it->disks) QLIBCSzListPush(&p->pDisks, d.c_str());
            p->pNext = plan_;
            plan_ = p;
        }
    }
    ~Tiers() {
        for (const RAID_LIST *r = raids_; r != nullptr; r = r->next)
            testsupport::RemoveMdArray(r->info->number);
        DRAVSpaceInfoListFree(space_);  // with its arrays
        DRAVSpacePartitionListFree(plan_);
    }
    SPACE_INFO *space_ = nullptr;
    SPACE_PARTITION *plan_ = nullptr;

  private:
    RAID_LIST *raids_ = nullptr;
    RAID_LIST **raidTail_ = &raids_;
};

std::vector<Action> Actions(const SPACE_RAID_ACTION *a) {
    std::vector<Action> v;
    for (; a != nullptr; a = a->pNext) {
        Action x{a->action, a->szMdPath, a->level, {}};
        for (int i = 0; i < a->pPartitions->nItem; ++i)
            x.partitions.push_back(QLIBCSzListGet(a->pPartitions, i));
        v.push_back(x);
    }
    return v;
}

constexpr int R1 = DRAV_RAID_LEVEL_1, R5 = DRAV_RAID_LEVEL_5, R6 = DRAV_RAID_LEVEL_6;
constexpr int kNormal = DRAV_RAID_STATUS_NORMAL, kDegraded = DRAV_RAID_STATUS_DEGRADED;

}  // namespace

TEST(SpaceRaidAction, DecisionTable) {
    const struct {
        const char *what;
        int layout, redundancy, task;
        std::vector<Array> arrays;
        std::vector<Node> plan;
        int answer;
        std::vector<Action> actions;
        const char *message;
    } cases[] = {
        {"a new space of two disks",
         1,
         1,
         5,
         {},
         {{5, {"/dev/sda", "/dev/sdb"}}},
         0,
         {{1, "/dev/md2", R1, {"/dev/sda5", "/dev/sdb5"}}},
         nullptr},
        {"one-disk RAID 1 and one new disk: Basic to RAID 1",
         1,
         1,
         5,
         {{2, R1, 1, kNormal, {"/dev/sda5"}}},
         {{5, {"/dev/sdb"}}},
         0,
         {{7, "/dev/md2", R1, {"/dev/sdb5"}}},
         nullptr},
        {"one-disk RAID 1 and two new disks: to RAID 5 with the first, grown by the second",
         1,
         1,
         5,
         {{2, R1, 1, kNormal, {"/dev/sda5"}}},
         {{5, {"/dev/sdb", "/dev/sdc"}}},
         0,
         {{8, "/dev/md2", R1, {"/dev/sdb5"}}, {5, "/dev/md2", R1, {"/dev/sdc5"}}},
         nullptr},
        {"two-disk RAID 1: to RAID 5 on its second member, grown by the new disk",
         1,
         1,
         5,
         {{2, R1, 2, kNormal, {"/dev/sda5", "/dev/sdb5"}}},
         {{5, {"/dev/sdc"}}},
         0,
         {{8, "/dev/md2", R1, {"/dev/sdb5"}}, {5, "/dev/md2", R1, {"/dev/sdc5"}}},
         nullptr},
        {"degraded two-disk RAID 1 without its second member and two new disks",
         1,
         1,
         4,
         {{2, R1, 2, kDegraded, {"/dev/sda5"}}},
         {{5, {"/dev/sdc", "/dev/sdd"}}},
         0,
         {{8, "/dev/md2", R1, {"/dev/sdc5"}}, {5, "/dev/md2", R1, {"/dev/sdd5"}}},
         nullptr},
        {"degraded RAID 1 and one new disk: repaired",
         1,
         1,
         4,
         {{2, R1, 2, kDegraded, {"/dev/sda5"}}},
         {{5, {"/dev/sdc"}}},
         0,
         {{4, "/dev/md2", R1, {"/dev/sdc5"}}},
         nullptr},
        {"degraded RAID 5 and two new disks: repaired, then grown",
         1,
         1,
         5,
         {{2, R5, 3, kDegraded, {"/dev/sda5", "/dev/sdb5"}}},
         {{5, {"/dev/sdd", "/dev/sde"}}},
         0,
         {{4, "/dev/md2", R5, {"/dev/sdd5"}}, {5, "/dev/md2", R5, {"/dev/sde5"}}},
         nullptr},
        {"a crashed tier",
         1,
         1,
         5,
         {{2, R5, 3, DRAV_RAID_STATUS_CRASHED, {"/dev/sda5"}}},
         {{5, {"/dev/sdd"}}},
         -1,
         {},
         ".*RAID should not be crashed"},
        {"a tier without array and one disk",
         1,
         1,
         5,
         {{2, R1, 2, kNormal, {"/dev/sda5", "/dev/sdb5"}}},
         {{6, {"/dev/sdc"}}},
         0,
         {},
         nullptr},
        {"two new tiers get two md paths; A, B, C stand as A, C, B",
         1,
         1,
         5,
         {{2, R5, 3, kNormal, {"/dev/sda5", "/dev/sdb5", "/dev/sdc5"}}},
         {{5, {"/dev/sdd"}},
          {6, {"/dev/sdb", "/dev/sdc", "/dev/sdd"}},
          {7, {"/dev/sdc", "/dev/sdd"}}},
         0,
         {{5, "/dev/md2", R5, {"/dev/sdd5"}},
          {1, "/dev/md4", R1, {"/dev/sdc7", "/dev/sdd7"}},
          {1, "/dev/md3", R5, {"/dev/sdb6", "/dev/sdc6", "/dev/sdd6"}}},
         nullptr},
        {"redundancy 2: four disks make a RAID 6, three are skipped",
         1,
         2,
         5,
         {},
         {{5, {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdd"}},
          {6, {"/dev/sdb", "/dev/sdc", "/dev/sdd"}}},
         0,
         {{1, "/dev/md2", R6, {"/dev/sda5", "/dev/sdb5", "/dev/sdc5", "/dev/sdd5"}}},
         nullptr},
        {"redundancy 3",
         1,
         3,
         5,
         {},
         {{5, {"/dev/sda", "/dev/sdb"}}},
         -1,
         {},
         ".*redundant disk count \\(3\\) should be 1 or 2"},
        {"a RAID 0 tier",
         1,
         1,
         5,
         {{2, DRAV_RAID_LEVEL_0, 2, kNormal, {"/dev/sda5", "/dev/sdb5"}}},
         {{5, {"/dev/sdc"}}},
         -1,
         {},
         ".*FXR RAID should not contains RAID other than RAID 1/5/6"},
        {"two-disk RAID 1 with one member seen, not degraded",
         1,
         1,
         5,
         {{2, R1, 2, kNormal, {"/dev/sda5"}}},
         {{5, {"/dev/sdc"}}},
         -1,
         {},
         ".*illegal designed disk count: 2 , only 1 disk has been seen"},
        {"three-disk RAID 1",
         1,
         1,
         5,
         {{2, R1, 3, kNormal, {"/dev/sda5", "/dev/sdb5", "/dev/sdc5"}}},
         {{5, {"/dev/sdd"}}},
         -1,
         {},
         ".*illegal designed disk count: 3 $"},
        {"a task other than repair or expand",
         1,
         1,
         6,
         {},
         {{5, {"/dev/sda"}}},
         -1,
         {},
         ".*Not support task for sysdef RAID: 6"},
        {"custom RAID",
         2,
         1,
         5,
         {},
         {{3, {"/dev/sda"}}},
         -1,
         {},
         ".*Not support customize and Multiple RAID yet"},
        {"multiple RAID",
         6,
         1,
         5,
         {},
         {{3, {"/dev/sda"}}},
         -1,
         {},
         ".*Not support customize and Multiple RAID yet"},
        {"single disk",
         3,
         1,
         5,
         {},
         {{3, {"/dev/sda"}}},
         -1,
         {},
         ".*Single Disk Space can not decide RAID action"},
        {"old expansion-unit RAID",
         5,
         1,
         5,
         {},
         {{3, {"/dev/sda"}}},
         -1,
         {},
         ".*Not support old EBox RAID yet"},
        {"an unknown layout", 9, 1, 5, {}, {{3, {"/dev/sda"}}}, 0, {}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Appliance appliance;
        appliance.Defaults({{"supportraid", "yes"},
                            {"internalportcfg", "0xFF"},
                            {"esataportcfg", "0x0"},
                            {"usbportcfg", "0x0"}});
        Tiers tiers(c.layout, c.redundancy, c.arrays, c.plan);
        testsupport::LogCapture log;
        SPACE_RAID_ACTION *list = nullptr;
        EXPECT_EQ(DRAVSpaceRaidActionDecide(c.task, tiers.space_, tiers.plan_, &list), c.answer);
        if (c.answer == 0) {
            EXPECT_EQ(Actions(list), c.actions);
            DRAVSpaceRaidActionListFree(list);
        } else {
            EXPECT_TRUE(log.Has(c.message));
        }
    }
}

TEST(SpaceRaidAction, TheDisksTakenLeaveThePlanAndBadCallsFail) {
    testsupport::Appliance appliance;
    appliance.Defaults({{"supportraid", "yes"},
                        {"internalportcfg", "0xFF"},
                        {"esataportcfg", "0x0"},
                        {"usbportcfg", "0x0"}});
    Tiers tiers(1, 1, {{2, R1, 1, kNormal, {"/dev/sda5"}}}, {{5, {"/dev/sdb", "/dev/sdc"}}});
    SPACE_RAID_ACTION *list = nullptr;
    ASSERT_EQ(DRAVSpaceRaidActionDecide(5, tiers.space_, tiers.plan_, &list), 0);
    EXPECT_EQ(tiers.plan_->pDisks->nItem, 0);
    EXPECT_EQ(list->size, 1005u) << "the tier's size";
    DRAVSpaceRaidActionListFree(list);
    testsupport::LogCapture log;
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVSpaceRaidActionDecide(5, nullptr, tiers.plan_, &list), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_TRUE(log.Has(".*Bad parameters"));
    EXPECT_EQ(DRAVSpaceRaidActionDecide(5, tiers.space_, nullptr, &list), -1);
    EXPECT_EQ(DRAVSpaceRaidActionDecide(5, tiers.space_, tiers.plan_, nullptr), -1);

    // The first action stays first, later ones follow it newest first.
    SPACE_RAID_ACTION *head = nullptr;
    for (int action : {1, 4, 5}) {
        SPACE_RAID_ACTION *a = DRAVSpaceRaidActionAlloc();
        ASSERT_NE(a, nullptr);
        a->action = action;
        SpaceRaidActionListInsert(&head, a);
    }
    std::vector<int> order;
    for (const SPACE_RAID_ACTION *a = head; a != nullptr; a = a->pNext) order.push_back(a->action);
    EXPECT_EQ(order, (std::vector<int>{1, 5, 4}));
    DRAVSpaceRaidActionListFree(head);
}
