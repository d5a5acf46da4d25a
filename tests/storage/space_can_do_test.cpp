// Whether a storage task may run on a space or one of its arrays, the disks
// it may take, whether offered disks already belong to a space and whether
// they are big enough: the rules as tables over records built in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "drav_space.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/space_fixture.h"

namespace {

// Short names keep a table row to one or two lines. kR0 is not the number 0: NewArrayLimits gives
// kR0 a minimum of 2 disks and has a separate row for a plain 0, whose minimum is 0.
constexpr int kR0 = DRAV_RAID_LEVEL_0, kR1 = DRAV_RAID_LEVEL_1, kR5 = DRAV_RAID_LEVEL_5,
              kR6 = DRAV_RAID_LEVEL_6, kR10 = DRAV_RAID_LEVEL_10, kLin = DRAV_RAID_LEVEL_LINEAR;
constexpr int kOk = DRAV_RAID_STATUS_NORMAL, kDeg = DRAV_RAID_STATUS_DEGRADED;
constexpr int kSync = DRAV_RAID_DISK_IN_SYNC, kSpare = DRAV_RAID_DISK_SPARE;
// Stands for "no bound" in a limit. It may also appear as the minimum, as in the old unit group
// row for task 6 that expects {kAny, kAny, 1000}.
constexpr int kAny = DRAV_SPACE_DISKS_ANY;

// One array as the tables write it; members holds the states of its members.
struct Array {
    int level = kR1;
    int status = kOk;
    // The number of member slots, independent of how many entries members has. Three slots with
    // two members in sync describe an array that lacks one disk.
    int raidDisks = 2;
    std::vector<int> members = {kSync, kSync};
    // Records copies this number as it stands and does not derive it from members, so a row with a
    // spare has to give both: a kSpare entry in the list and a count of 1.
    int spareDisks = 0;
    uint32_t resync = DRAV_RAID_SYNC_NONE;
    // Comes back as the third number of the expected limits, which is why so many rows end in
    // 1000.
    uint64_t componentSize = 1000;
};

// Sets the fields most rows differ in; resync and componentSize keep their defaults, so a caller
// that needs others changes them afterwards, as Busy does with resync and the minimal size test
// with componentSize.
Array Make(int level, int status, int raidDisks, std::vector<int> members, int spares = 0) {
    Array a;
    a.level = level;
    a.status = status;
    a.raidDisks = raidDisks;
    a.members = std::move(members);
    a.spareDisks = spares;
    return a;
}

// The records behind a space of arrays; they live as long as the object.
class Records {
  public:
    // Turns the rows into the linked C records that the functions under test walk. The lists hold
    // raw pointers into the three vectors, so none of these may reallocate once the first pointer
    // is taken; infos_ gets its final size here, and its records start zeroed.
    explicit Records(const std::vector<Array> &arrays) : infos_(arrays.size()) {
        // The disks are appended one at a time while r.disks and next already point at earlier
        // ones. The reserve keeps them in place as long as all arrays of one object have no more
        // than 64 members together.
        disks_.reserve(64);
        // Sized in one step before the loop, so the addresses stored in next stay valid, and the
        // last node keeps the null next that ends the list.
        nodes_.resize(arrays.size());
        for (size_t i = 0; i < arrays.size(); ++i) {
            RAID_INFO &r = infos_[i];
            const Array &a = arrays[i];
            // Numbering starts at 2: the first array is /dev/md2 and the second /dev/md3. Rows
            // that choose an array by path rely on this.
            r.number = static_cast<int>(i) + 2;
            snprintf(r.path, sizeof(r.path), "/dev/md%d", r.number);
            r.level = a.level;
            r.status = a.status;
            r.raidDisks = a.raidDisks;
            r.spareDisks = a.spareDisks;
            r.resync.state = a.resync;
            r.componentSize = a.componentSize;
            // Points at the link to fill next: first the head in the record, then the next field
            // of the disk just added. This keeps the members in row order without a special case
            // for the first, and an array without members keeps a null head.
            RAID_DISK **tail = &r.disks;
            int n = 0;
            for (int state : a.members) {
                disks_.push_back({});
                RAID_DISK &d = disks_.back();
                // The letter counts members and the number counts arrays: array 0 gets /dev/sda5
                // and /dev/sdb5, array 1 gets /dev/sda6 and /dev/sdb6. Arrays of one space thus
                // lie on partitions of the same disks.
                snprintf(d.path, sizeof(d.path), "/dev/sd%c%d", 'a' + n++, 5 + static_cast<int>(i));
                d.state = state;
                // The active count follows from the member states and is not written in the row.
                // Make(kR5, kDeg, 3, {kSync, kSync}) ends up with raidDisks 3 and activeDisks 2,
                // so one disk is missing.
                if (state & kSync) ++r.activeDisks;
                *tail = &d;
                tail = &d.next;
            }
            nodes_[i].info = &r;
            if (i > 0) nodes_[i - 1].next = &nodes_[i];
        }
    }
    // A copy would hold pointers into the vectors of the object it was copied from.
    Records(const Records &) = delete;
    RAID_INFO *Info(size_t i) { return &infos_[i]; }
    // An object built from no arrays gives a null list, which is how the rows "without arrays"
    // reach the functions.
    RAID_LIST *List() { return nodes_.empty() ? nullptr : &nodes_[0]; }

  private:
    std::vector<RAID_INFO> infos_;
    std::vector<RAID_DISK> disks_;
    std::vector<RAID_LIST> nodes_;
};

// Writes a limit as text in the order of its initializer: maximum, minimum, member size. Comparing
// the texts checks all three numbers at once and shows both limits when they differ.
std::string Name(const SPACE_DISK_LIMIT &l) {
    return "{" + std::to_string(l.maxDisks) + ", " + std::to_string(l.minDisks) + ", " +
           std::to_string(l.memberSize) + "}";
}

// A limit the test functions must not touch shows as this.
constexpr SPACE_DISK_LIMIT kUntouched = {77, 77, 77};

// One question to DRAVSpaceIsRaidCanDo. A row that expects a refusal leaves answer out and gets 0.
struct ArrayCase {
    const char *what;
    int task;
    Array array;
    int answer = 0;
    // The rows tell two refusals apart. When the state of the array forbids the task, such as a
    // running resync or a member in error, the limit stays kUntouched; when the task does not suit
    // the array, it becomes {0, 0, 1000}, with the member size filled in.
    SPACE_DISK_LIMIT limit;
};

// Works on its own copy, so the shared raid5 stays healthy for the other rows. A memberState of 0
// leaves the members alone; any other value replaces the second one, so the array needs at least
// two.
Array Busy(Array a, uint32_t resync, int memberState) {
    a.resync = resync;
    if (memberState != 0) a.members[1] = memberState;
    return a;
}

// Asks about one array at a time. Each row is put twice, with and without a place for the limit,
// and both calls must agree on the answer.
TEST(SpaceCanDo, ArrayRules) {
    const Array mirror2 = Make(kR1, kOk, 2, {kSync, kSync});
    const Array mirror1 = Make(kR1, kOk, 1, {kSync});
    const Array raid5 = Make(kR5, kOk, 3, {kSync, kSync, kSync});
    // The limits count disks to add, not disks in total. Task 8 needs three disks in the end, so
    // mirrors of one, two and three disks have minimums 2, 1 and 0. A repair takes at most as many
    // disks as are missing: the RAID 6 with 4 slots and 2 active members gives 4 - 2 = 2. A RAID 1
    // stops at four disks, so task 7 on one disk allows 3 and task 10 on two disks allows 2.
    const ArrayCase cases[] = {
        {.what = "RAID 1 to 5 on two disks",
         .task = 8,
         .array = mirror2,
         .answer = 1,
         .limit = {kAny, 1, 1000}},
        {.what = "RAID 1 to 5 on one disk",
         .task = 8,
         .array = mirror1,
         .answer = 1,
         .limit = {kAny, 2, 1000}},
        {.what = "RAID 1 to 5 on three disks",
         .task = 8,
         .array = Make(kR1, kOk, 3, {kSync, kSync, kSync}),
         .answer = 1,
         .limit = {kAny, 0, 1000}},
        {.what = "RAID 1 to 5 on a RAID 5", .task = 8, .array = raid5, .limit = {0, 0, 1000}},
        {.what = "resync running",
         .task = 5,
         .array = Busy(raid5, DRAV_RAID_SYNC_RUNNING, 0),
         .limit = kUntouched},
        {.what = "resync pending",
         .task = 4,
         .array = Busy(raid5, DRAV_RAID_SYNC_PENDING, 0),
         .limit = kUntouched},
        {.what = "member in error",
         .task = 6,
         .array = Busy(raid5, 0, DRAV_RAID_DISK_ERROR),
         .limit = kUntouched},
        {.what = "member recovering",
         .task = 4,
         .array = Busy(raid5, 0, DRAV_RAID_DISK_RECOVERING),
         .limit = kUntouched},
        {.what = "degraded, not a repair",
         .task = 5,
         .array = Make(kR5, kDeg, 3, {kSync, kSync}),
         .limit = kUntouched},
        {.what = "repair of one missing",
         .task = 4,
         .array = Make(kR5, kDeg, 3, {kSync, kSync}),
         .answer = 1,
         .limit = {1, 1, 1000}},
        {.what = "repair of two missing",
         .task = 4,
         .array = Make(kR6, kDeg, 4, {kSync, kSync}),
         .answer = 1,
         .limit = {2, 1, 1000}},
        {.what = "repair of a healthy array", .task = 4, .array = raid5, .limit = {0, 0, 1000}},
        {.what = "expand RAID 5", .task = 5, .array = raid5, .answer = 1, .limit = {kAny, 1, 1000}},
        {.what = "expand RAID 6",
         .task = 5,
         .array = Make(kR6, kOk, 4, {kSync, kSync, kSync, kSync}),
         .answer = 1,
         .limit = {kAny, 1, 1000}},
        {.what = "expand linear",
         .task = 5,
         .array = Make(kLin, kOk, 2, {kSync, kSync}),
         .answer = 1,
         .limit = {kAny, 1, 1000}},
        {.what = "expand RAID 1", .task = 5, .array = mirror2, .limit = {0, 0, 1000}},
        {.what = "healthy RAID 1", .task = 6, .array = mirror2, .answer = 1, .limit = {0, 0, 1000}},
        {.what = "healthy RAID 0",
         .task = 6,
         .array = Make(kR0, kOk, 2, {kSync, kSync}),
         .limit = {0, 0, 1000}},
        {.what = "healthy RAID 10",
         .task = 6,
         .array = Make(kR10, kOk, 4, {kSync, kSync, kSync, kSync}),
         .limit = {0, 0, 1000}},
        {.what = "healthy linear",
         .task = 6,
         .array = Make(kLin, kOk, 2, {kSync, kSync}),
         .limit = {0, 0, 1000}},
        {.what = "Basic to RAID 1",
         .task = 7,
         .array = mirror1,
         .answer = 1,
         .limit = {3, 1, 1000}},
        {.what = "Basic to RAID 1 on two disks",
         .task = 7,
         .array = mirror2,
         .limit = {0, 0, 1000}},
        {.what = "RAID 5 without spare",
         .task = 9,
         .array = raid5,
         .answer = 1,
         .limit = {kAny, 1, 1000}},
        {.what = "RAID 5 with a spare",
         .task = 9,
         .array = Make(kR5, kOk, 3, {kSync, kSync, kSync, kSpare}, 1),
         .answer = 1,
         .limit = {kAny, 0, 1000}},
        {.what = "mirror of two", .task = 10, .array = mirror2, .answer = 1, .limit = {2, 1, 1000}},
        {.what = "mirror of one", .task = 10, .array = mirror1, .limit = {0, 0, 1000}},
        {.what = "mirror of four",
         .task = 10,
         .array = Make(kR1, kOk, 4, {kSync, kSync, kSync, kSync}),
         .limit = {0, 0, 1000}},
        {.what = "spare for RAID 1",
         .task = 11,
         .array = mirror2,
         .answer = 1,
         .limit = {kAny, 2, 1000}},
        {.what = "spare for RAID 5",
         .task = 11,
         .array = raid5,
         .answer = 1,
         .limit = {1, 1, 1000}},
        {.what = "spare for RAID 5 that has one",
         .task = 11,
         .array = Make(kR5, kOk, 3, {kSync, kSync, kSync, kSpare}, 1),
         .limit = {0, 0, 1000}},
        {.what = "parity RAID 6",
         .task = 21,
         .array = Make(kR6, kOk, 4, {kSync, kSync, kSync, kSync}),
         .answer = 1,
         .limit = {0, 0, 1000}},
        {.what = "parity RAID 1", .task = 21, .array = mirror2, .limit = {0, 0, 1000}},
        {.what = "unknown task", .task = 99, .array = raid5, .limit = {0, 0, 1000}},
    };
    for (const ArrayCase &c : cases) {
        SCOPED_TRACE(c.what);
        Records records({c.array});
        // Set again for each row; otherwise a limit written by an earlier row could pass for one
        // this call left alone or filled in.
        SPACE_DISK_LIMIT limit = kUntouched;
        EXPECT_EQ(DRAVSpaceIsRaidCanDo(c.task, records.Info(0), &limit), c.answer);
        EXPECT_EQ(Name(limit), Name(c.limit));
        // Callers that only want the answer may pass no limit.
        EXPECT_EQ(DRAVSpaceIsRaidCanDo(c.task, records.Info(0), nullptr), c.answer);
    }
    testsupport::LogCapture log;
    Records records({raid5});
    // An unknown task is refused with 0 and logged, even when no limit is asked for.
    EXPECT_EQ(DRAVSpaceIsRaidCanDo(42, records.Info(0), nullptr), 0);
    EXPECT_TRUE(log.Has(".*Bad parameters: task: 42"));
    // A missing array counts as a plain refusal, 0, whereas DRAVSpaceCanDo answers -1 for a
    // missing space.
    EXPECT_EQ(DRAVSpaceIsRaidCanDo(5, nullptr, nullptr), 0);
}

// One question to DRAVSpaceCanDo about a whole space: its layout, its status flags and the arrays
// below it.
struct SpaceCase {
    const char *what;
    // Stays 0 in the "layout 0" row on purpose, since that value is itself a case to be refused.
    uint32_t layout = 0;
    // Bits that may be combined. By the row names 2 is degraded and 1 is crashed, so 3 in "custom
    // repair, also crashed" is both, and the crash outweighs the repair that 2 alone would permit.
    uint32_t flags = 0;
    int task;
    // Left empty it becomes a null array list, not a list with an empty array.
    std::vector<Array> arrays = {};
    int answer = 0;
    // A refusal for a space leaves the limit alone in all rows, unlike one for a single array. The
    // reverse does not hold: the FXR rows for tasks 3 and 21 that answer 1 leave it alone too, so
    // callers have to go by the answer.
    SPACE_DISK_LIMIT limit;
};

// Checks how the layout and the flags decide before the arrays are asked, and how the limits of
// several arrays become one. The flags are set by hand and need not match the arrays: "custom
// repair, healthy flags" has an array that lacks a disk, yet is refused because the flags are 0.
TEST(SpaceCanDo, SpaceRules) {
    const Array mirror2 = Make(kR1, kOk, 2, {kSync, kSync});
    const Array raid0 = Make(kR0, kOk, 2, {kSync, kSync});
    const Array raid5 = Make(kR5, kOk, 3, {kSync, kSync, kSync});
    // Lacks one of three members, so a repair of this array alone takes one disk; lacks2 below
    // lacks two of four.
    const Array lacks1 = Make(kR5, kDeg, 3, {kSync, kSync});
    const Array lacks2 = Make(kR6, kDeg, 4, {kSync, kSync});
    // The layouts merge limits differently. For a repair of lacks1 and lacks2, layout 1 takes the
    // larger need, max(1, 2) = 2, and reports member size 0, while layout 5 adds them up, 1 + 2 =
    // 3, and reports 1000. Layouts 2 and 6 pass on the limit of an array that allows the task,
    // even if it is the second one.
    const SpaceCase cases[] = {
        {.what = "single disk", .layout = 3, .task = 5, .arrays = {raid5}, .limit = kUntouched},
        {.what = "unknown layout", .layout = 7, .task = 5, .arrays = {raid5}, .limit = kUntouched},
        {.what = "layout 0", .task = 3, .arrays = {raid5}, .limit = kUntouched},
        {.what = "FXR expand, degraded",
         .layout = 1,
         .flags = 2,
         .task = 5,
         .arrays = {raid5, lacks1},
         .limit = kUntouched},
        {.what = "FXR expand, healthy",
         .layout = 1,
         .task = 5,
         .arrays = {mirror2, raid5},
         .answer = 1,
         .limit = {kAny, 1, 0}},
        {.what = "FXR repair, missing 1 and 2",
         .layout = 1,
         .flags = 2,
         .task = 4,
         .arrays = {lacks1, lacks2},
         .answer = 1,
         .limit = {2, 1, 0}},
        {.what = "FXR repair, healthy",
         .layout = 1,
         .task = 4,
         .arrays = {raid5},
         .limit = kUntouched},
        {.what = "FXR any task",
         .layout = 1,
         .flags = 2,
         .task = 3,
         .arrays = {lacks1},
         .answer = 1,
         .limit = kUntouched},
        {.what = "FXR any task, crashed",
         .layout = 1,
         .flags = 1,
         .task = 3,
         .arrays = {raid5},
         .limit = kUntouched},
        {.what = "FXR any task, group not normal",
         .layout = 1,
         .flags = 4,
         .task = 3,
         .arrays = {raid5},
         .limit = kUntouched},
        {.what = "FXR any task, being built",
         .layout = 1,
         .flags = 8,
         .task = 3,
         .arrays = {raid5},
         .limit = kUntouched},
        {.what = "FXR without arrays", .layout = 1, .task = 3, .limit = kUntouched},
        {.what = "FXR parity with a RAID 5",
         .layout = 1,
         .task = 21,
         .arrays = {mirror2, raid5},
         .answer = 1,
         .limit = kUntouched},
        {.what = "FXR parity without one",
         .layout = 1,
         .task = 21,
         .arrays = {mirror2},
         .limit = kUntouched},
        {.what = "FXR parity, degraded",
         .layout = 1,
         .flags = 2,
         .task = 21,
         .arrays = {raid5},
         .limit = kUntouched},
        {.what = "FXR other task",
         .layout = 1,
         .task = 8,
         .arrays = {mirror2},
         .limit = kUntouched},
        {.what = "RAID 1 to 5",
         .layout = 2,
         .task = 8,
         .arrays = {mirror2},
         .answer = 1,
         .limit = {kAny, 1, 1000}},
        {.what = "RAID 1 to 5, degraded space",
         .layout = 2,
         .flags = 2,
         .task = 8,
         .arrays = {mirror2},
         .limit = kUntouched},
        {.what = "custom repair",
         .layout = 2,
         .flags = 2,
         .task = 4,
         .arrays = {lacks1},
         .answer = 1,
         .limit = {1, 1, 1000}},
        {.what = "custom repair, also crashed",
         .layout = 2,
         .flags = 3,
         .task = 4,
         .arrays = {lacks1},
         .limit = kUntouched},
        {.what = "custom repair, healthy flags",
         .layout = 2,
         .task = 4,
         .arrays = {lacks1},
         .limit = kUntouched},
        {.what = "custom, second array allows",
         .layout = 2,
         .task = 5,
         .arrays = {raid0, raid5},
         .answer = 1,
         .limit = {kAny, 1, 1000}},
        {.what = "custom, none allows",
         .layout = 2,
         .task = 5,
         .arrays = {raid0, mirror2},
         .limit = kUntouched},
        {.what = "custom without arrays", .layout = 2, .task = 5, .limit = kUntouched},
        {.what = "old unit RAID, one array",
         .layout = 4,
         .task = 7,
         .arrays = {Make(kR1, kOk, 1, {kSync})},
         .answer = 1,
         .limit = {3, 1, 1000}},
        {.what = "old unit group repair",
         .layout = 5,
         .flags = 2,
         .task = 4,
         .arrays = {lacks1, lacks2},
         .answer = 1,
         .limit = {3, 1, 1000}},
        {.what = "old unit group repair, crashed",
         .layout = 5,
         .flags = 1,
         .task = 4,
         .arrays = {lacks1},
         .limit = kUntouched},
        {.what = "old unit group expand",
         .layout = 5,
         .task = 5,
         .arrays = {raid0, raid5},
         .answer = 1,
         .limit = {kAny, 1, 1000}},
        {.what = "old unit group expand, degraded",
         .layout = 5,
         .flags = 2,
         .task = 5,
         .arrays = {raid5},
         .limit = kUntouched},
        {.what = "old unit group healthy",
         .layout = 5,
         .task = 6,
         .arrays = {mirror2},
         .answer = 1,
         .limit = {kAny, kAny, 1000}},
        {.what = "old unit group, other task",
         .layout = 5,
         .task = 8,
         .arrays = {mirror2},
         .limit = kUntouched},
        {.what = "old unit group without arrays", .layout = 5, .task = 5, .limit = kUntouched},
        {.what = "multiple RAID repair",
         .layout = 6,
         .flags = 2,
         .task = 4,
         .arrays = {raid5, lacks1},
         .answer = 1,
         .limit = {1, 1, 1000}},
        {.what = "multiple RAID repair, flags 0",
         .layout = 6,
         .task = 4,
         .arrays = {lacks1},
         .limit = kUntouched},
        {.what = "multiple RAID healthy task, degraded space",
         .layout = 6,
         .flags = 2,
         .task = 6,
         .arrays = {lacks1, mirror2},
         .answer = 1,
         .limit = {0, 0, 1000}},
        {.what = "multiple RAID expand, degraded space",
         .layout = 6,
         .flags = 2,
         .task = 5,
         .arrays = {lacks1, raid5},
         .limit = kUntouched},
        {.what = "multiple RAID parity",
         .layout = 6,
         .task = 21,
         .arrays = {raid5},
         .answer = 1,
         .limit = {0, 0, 1000}},
        {.what = "multiple RAID, other task",
         .layout = 6,
         .task = 8,
         .arrays = {mirror2},
         .limit = kUntouched},
        {.what = "multiple RAID, unavailable",
         .layout = 6,
         .flags = 8,
         .task = 6,
         .arrays = {mirror2},
         .limit = kUntouched},
    };
    for (const SpaceCase &c : cases) {
        SCOPED_TRACE(c.what);
        Records records(c.arrays);
        // Zeroed first, so the fields a row does not mention are the same in each case.
        SPACE_INFO space = {};
        space.layoutKind = c.layout;
        space.statusFlags = c.flags;
        space.pRaidList = records.List();
        SPACE_DISK_LIMIT limit = kUntouched;
        EXPECT_EQ(DRAVSpaceCanDo(c.task, &space, &limit), c.answer);
        EXPECT_EQ(Name(limit), Name(c.limit));
        EXPECT_EQ(DRAVSpaceCanDo(c.task, &space, nullptr), c.answer);
    }
    testsupport::LogCapture log;
    // A missing space is an error, -1, and not the 0 of a refusal.
    EXPECT_EQ(DRAVSpaceCanDo(5, nullptr, nullptr), -1);
    EXPECT_TRUE(log.Has(".*Bad parameters for task: 5"));
}

// The maximum comes back twice, as the return value and in the limit, so it can be had without
// passing a limit. A level the function does not know, here 0 and 64, is no error: it has no
// maximum (-1) and a minimum of 0.
TEST(SpaceCanDo, NewArrayLimits) {
    const struct {
        int level, max, min;
    } cases[] = {
        {kR0, -1, 2}, {kLin, -1, 2}, {kR1, 4, 1}, {kR5, -1, 3},
        {kR6, -1, 4}, {kR10, -1, 4}, {0, -1, 0},  {64, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        SPACE_DISK_LIMIT limit = kUntouched;
        EXPECT_EQ(DRAVSpaceRaidDiskLimitGet(c.level, &limit), c.max);
        EXPECT_EQ(limit.maxDisks, c.max);
        EXPECT_EQ(limit.minDisks, c.min);
        EXPECT_EQ(DRAVSpaceRaidDiskLimitGet(c.level, nullptr), c.max);
    }
}

// Builds a string list that the caller has to free; the tests hand it to an SzListPtr at once.
// Push takes the address of the pointer and may replace it, so l is returned only after the last
// push. No items give an empty list, not a null one.
QLIBSZLIST *List(const std::vector<std::string> &items) {
    QLIBSZLIST *l = QLIBCSzListAlloc(512);
    for (const auto &s : items) QLIBCSzListPush(&l, s.c_str());
    return l;
}

// Counts the disks that reach the member size and compares that count with both bounds. The sizes
// lie around 1000 sectors: a member size of 1000 * 512 bytes is met by sda and exactly by sdb but
// missed by sdc by one sector, so three disks count as two and fit {2, 2}. At 1001 * 512 only sda
// is left.
TEST(SpaceCanDo, DiskCountAndSizeLimits) {
    testsupport::Appliance appliance;
    testsupport::AddBlockDevice("/dev/sda", 2000ull * 512);
    testsupport::AddBlockDevice("/dev/sdb", 1000ull * 512);
    testsupport::AddBlockDevice("/dev/sdc", 999ull * 512);
    // The rows store plain pointers from get(), so both lists have to stay alive until the loop is
    // over.
    qlibc::SzListPtr disks(List({"/dev/sda", "/dev/sdb", "/dev/sdc"}));
    qlibc::SzListPtr two(List({"/dev/sda", "/dev/sdb"}));
    const struct {
        const char *what;
        // Left null, it stands for no list at all, which counts as zero disks: enough for a
        // minimum of 0, too few for 1.
        QLIBSZLIST *disks = nullptr;
        SPACE_DISK_LIMIT limit;
        int answer = 0;
        const char *message = nullptr;
    } cases[] = {
        {.what = "two below a minimum of three",
         .disks = two.get(),
         .limit = {-1, 3, 0},
         .answer = -1,
         .message = ".*Disks is not enough for building : diskCount=2, minimal: 3"},
        {.what = "any size, no bounds", .disks = disks.get(), .limit = {-1, -1, 0}},
        {.what = "three above a maximum of two",
         .disks = disks.get(),
         .limit = {2, 1, 0},
         .answer = -1,
         .message = ".*Disks count is too much for building : diskCount=3, maximal: 2"},
        {.what = "the small disk does not count",
         .disks = disks.get(),
         .limit = {2, 2, 1000 * 512}},
        {.what = "only one is big enough",
         .disks = disks.get(),
         .limit = {9999, 2, 1001 * 512},
         .answer = -1,
         .message = ".*diskCount=1, minimal: 2"},
        {.what = "no list counts none", .limit = {-1, 0, 0}},
        {.what = "no list below a minimum",
         .limit = {-1, 1, 0},
         .answer = -1,
         .message = ".*diskCount=0, minimal: 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each row, so that a message from an earlier row cannot satisfy this
        // one.
        testsupport::LogCapture log;
        EXPECT_EQ(DRAVSpaceDiskCheckLimit(c.disks, &c.limit), c.answer);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.Has(c.message));
        }
    }
    // A disk whose size cannot be read does not count.
    testsupport::LogCapture log;
    // No device was added for /dev/sdz. Only sda counts, and 1 is below the minimum of 2, so the
    // call fails through the count after logging the unreadable disk.
    qlibc::SzListPtr gone(List({"/dev/sda", "/dev/sdz"}));
    const SPACE_DISK_LIMIT limit = {-1, 2, 512};
    EXPECT_EQ(DRAVSpaceDiskCheckLimit(gone.get(), &limit), -1);
    EXPECT_TRUE(log.Has(".*Failed to get disk information '/dev/sdz'"));
    // Without a limit there is nothing to compare with, so this is an error, while a missing disk
    // list is accepted above.
    EXPECT_EQ(DRAVSpaceDiskCheckLimit(disks.get(), nullptr), -1);
    EXPECT_TRUE(log.Has(".*bad parameters"));
}

// The flags choose parts that add up to a number of sectors. Bit 1 adds 16096, bit 2 an amount
// that depends on the version, and bit 4 a small remainder of diskSize: 7 for 1000000007, 1 for
// 33, none for 64. With all three and version 1 that is 2634660 + 16096 + 1 = 2650757.
TEST(SpaceCanDo, ReservedSectors) {
    // The request takes the version by pointer, so the values need variables that outlive the
    // table. Version 3 has no amount of its own like 1, 2 and 6; it gets 9437184, the same as
    // version 7.
    const int32_t v1 = 1, v2 = 2, v6 = 6, v7 = 7, v3 = 3;
    const struct {
        SPACE_RESERVED_REQ req;
        uint64_t sectors;
    } cases[] = {
        {{2 | 4, 1000000007, &v7}, 9437191},
        {{2, 0, &v1}, 2634660},
        {{2, 0, &v2}, 6281415},
        {{2, 0, &v6}, 9430155},
        {{2, 0, &v3}, 9437184},
        {{1, 0, nullptr}, 16096},
        {{1 | 2 | 4, 33, &v1}, 2634660 + 16096 + 1},
        {{4, 64, nullptr}, 0},
        {{4, 0, nullptr}, 0},
        {{0, 5, nullptr}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.req.flags) + " " + std::to_string(c.req.diskSize));
        EXPECT_EQ(DRAVSpaceDiskReservedSizeGet(&c.req), c.sectors);
    }
    // No request reserves nothing; the result has no separate value for an error.
    EXPECT_EQ(DRAVSpaceDiskReservedSizeGet(nullptr), 0u);
}

// The size is a sum in bytes: the component size of an array, 65536, and the reserved sectors of
// the version times 512. For the 5000000 byte array and version 7 that is 5000000 + 65536 +
// 4831838208 = 4836903744. An SSD cache instead adds a gap of 256 sectors and leaves the version
// out: 9000000 + 131072 + 65536 = 9196608.
TEST(SpaceCanDo, MinimalDiskSizeOfSpacesOfArrays) {
    Array small = Make(kR1, kOk, 2, {kSync, kSync});
    small.componentSize = 5000000;
    Array big = small;
    big.componentSize = 9000000;
    Array none = small;
    none.componentSize = 0;
    const int32_t v7 = 7, v1 = 1;
    const uint64_t meta = 65536;
    const struct {
        const char *what;
        uint32_t layout, type;
        std::vector<Array> arrays = {};
        const char *raidPath = nullptr;
        const int32_t *version;
        // Rows without a size expect 0 together with a successful return: an unknown path, a cache
        // without arrays or an unsupported layout is not reported as an error.
        uint64_t size = 0;
    } cases[] = {
        {.what = "the smallest array decides",
         .layout = 2,
         .type = 1,
         .arrays = {big, small},
         .version = &v7,
         .size = 5000000 + meta + 9437184ull * 512},
        {.what = "one array chosen by path",
         .layout = 2,
         .type = 1,
         .arrays = {small, big},
         .raidPath = "/dev/md3",
         .version = &v1,
         .size = 9000000 + meta + 2634660ull * 512},
        {.what = "a path no array has",
         .layout = 6,
         .type = 1,
         .arrays = {small},
         .raidPath = "/dev/md9",
         .version = &v7},
        {.what = "old unit layouts",
         .layout = 5,
         .type = 1,
         .arrays = {big},
         .version = &v7,
         .size = 9000000 + meta + 9437184ull * 512},
        {.what = "SSD cache: its first array and the gap",
         .layout = 2,
         .type = DRAV_SPACE_TYPE_SSD_CACHE,
         .arrays = {big, small},
         .version = &v7,
         .size = 9000000 + 256 * 512 + meta},
        {.what = "SSD cache without array",
         .layout = 2,
         .type = DRAV_SPACE_TYPE_SSD_CACHE,
         .version = &v7},
        {.what = "single disk", .layout = 3, .type = 1, .arrays = {small}, .version = &v7},
        {.what = "unknown layout", .layout = 9, .type = 1, .arrays = {small}, .version = &v7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Records records(c.arrays);
        SPACE_INFO space = {};
        space.layoutKind = c.layout;
        space.type = c.type;
        space.pRaidList = records.List();
        const SPACE_MINIMAL_REQ req = {&space, c.raidPath, c.version};
        // Starts at a value no row expects, so a row with size 0 passes only if the function
        // really wrote the 0.
        uint64_t size = 1;
        EXPECT_EQ(DRAVSpaceMinimalDiskSizeGet(&req, &size), 0);
        EXPECT_EQ(size, c.size);
    }
    uint64_t size = 0;
    // Only a missing request or a missing space makes the call itself fail.
    EXPECT_EQ(DRAVSpaceMinimalDiskSizeGet(nullptr, &size), -1);
    const SPACE_MINIMAL_REQ noSpace = {nullptr, nullptr, nullptr};
    EXPECT_EQ(DRAVSpaceMinimalDiskSizeGet(&noSpace, &size), -1);
}

// A space on one array in the map, by its reference.
std::string SpaceOnMd(int md, const std::string &ref) {
    const std::string dev = "/dev/md" + std::to_string(md);
    // The raid element lists no disks. The test supplies the members separately through
    // WriteMdArray, under the same md number.
    return "\t<space path=\"" + dev + "\" reference=\"" + ref + "\" >\n\t\t<device>\n" +
           "\t\t\t<raid path=\"" + dev + "\" uuid=\"uuid-md" + std::to_string(md) +
           "\" level=\"raid1\" version=\"1.2\">\n\t\t\t</raid>\n\t\t</device>\n\t</space>\n";
}

// Puts a volume on md2, an SSD cache on md3 and an unused space on md4; disks of all three must
// count as taken. The arrays are built from partitions such as sdb3 while the question names whole
// disks such as /dev/sdb, so the match has to go from partition to disk.
TEST(SpaceCanDo, DisksInUseBySpacesOfEveryType) {
    testsupport::Appliance().Defaults(
        {{"internalportcfg", "0xF"}, {"usbportcfg", "0x300"}, {"supportraid", "yes"}});
    testsupport::WriteSpaceMap("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" +
                               SpaceOnMd(2, "/volume1") + SpaceOnMd(3, "@ssd_cache") +
                               SpaceOnMd(4, "@unused") + "</spaces>\n");
    testsupport::WriteMdArray(testsupport::Mirror(2, {"sda3", "sdb3"}));
    testsupport::WriteMdArray(testsupport::Mirror(3, {"sdc3"}));
    testsupport::WriteMdArray(testsupport::Mirror(4, {"sdd3"}));
    // One taken disk is enough for the answer 1: sde belongs to no array, but together with sdb
    // the list is in use.
    const struct {
        std::vector<std::string> disks;
        int answer;
    } cases[] = {
        {{"/dev/sde"}, 0}, {{"/dev/sde", "/dev/sdb"}, 1}, {{"/dev/sdc"}, 1},  // an SSD cache's disk
        {{"/dev/sdd"}, 1},  // an unused space's disk
        {{}, 0},
    };
    for (const auto &c : cases) {
        // Calling back() on an empty vector is undefined, so the row without disks gets a label of
        // its own.
        SCOPED_TRACE(c.disks.empty() ? "none" : c.disks.back());
        qlibc::SzListPtr disks(List(c.disks));
        EXPECT_EQ(DRAVSpaceDiskIsInUse(disks.get()), c.answer);
    }
    // No list is treated like an empty one: nothing is in use.
    EXPECT_EQ(DRAVSpaceDiskIsInUse(nullptr), 0);
}

void InstallSfdisk() {
    testsupport::InstallGetKeyValue();
    testsupport::WriteFile("/sbin/sfdisk", testsupport::ReadFile(SFDISK_STANDIN), 0755);
}

// A disk of the given sectors whose table the partitioning stand-in lists.
void PartitionedDisk(const std::string &name, uint64_t sectors, const std::string &table) {
    // AddBlockDevice takes bytes, the table counts sectors. Calling this function again for the
    // same name gives the disk a new size, which the expansion test uses to shrink sda.
    testsupport::AddBlockDevice("/dev/" + name, sectors * 512);
    testsupport::WriteFile("/dev/" + name, std::string(512, '\0'));
    testsupport::MakeDirs("/tmp/sfdisk-state");
    testsupport::WriteFile("/tmp/sfdisk-state/" + name, table);
}

// For an FXR space the required size comes from where the tier ends on its member disks, not from
// the component size in the record. An answer of 0 means the disks are big enough, 1 that they are
// too small, and -1 that the question could not be answered.
TEST(SpaceCanDo, SizeEnoughForAnFxrExpansion) {
    testsupport::Appliance appliance;
    appliance.Defaults({{"supportraid", "yes"}, {"support_buildin_storage", "no"}});
    InstallSfdisk();
    // Tier 5 ends at sector 20000000 of the member disks (4000000 sectors of 512 bytes).
    const std::string table = "5 9453280 10546720 253\n";
    PartitionedDisk("sda", 30000000, table);
    PartitionedDisk("sdb", 30000000, table);
    testsupport::AddBlockDevice("/dev/sdc", 30000000ull * 512);  // as big as a member
    testsupport::AddBlockDevice("/dev/sdd", 25000000ull * 512);  // room for tier 5
    testsupport::AddBlockDevice("/dev/sde", 19999999ull * 512);  // too small
    Array tier = Make(kR1, kOk, 2, {kSync, kSync});
    Records records({tier});
    // The members have to be partition 5 of sda and sdb, because that is the entry the table
    // describes and the minimum is worked out from it.
    snprintf(records.Info(0)->disks->path, 128, "/dev/sda5");
    snprintf(records.Info(0)->disks->next->path, 128, "/dev/sdb5");
    SPACE_INFO space = {};
    snprintf(space.szPath, sizeof(space.szPath), "/dev/vg1");
    space.layoutKind = DRAV_SPACE_LAYOUT_FXR;
    space.type = DRAV_SPACE_TYPE_POOL;
    space.pRaidList = records.List();
    const SPACE_MINIMAL_REQ req = {&space, nullptr, nullptr};
    uint64_t minimal = 0;
    ASSERT_EQ(DRAVSpaceMinimalDiskSizeGet(&req, &minimal), 0);
    // 20000000 * 512 = 10240000000 bytes, although the record still carries the default component
    // size of 1000.
    EXPECT_EQ(minimal, 20000000ull * 512);
    // A single small disk spoils the list: sdd would do, but sde is one sector short of the
    // 20000000, so the pair answers 1. For /dev/sdz no device was added, so its size cannot be
    // read and the answer is -1 rather than 1.
    const struct {
        int task;
        std::vector<std::string> disks;
        int answer;
    } cases[] = {
        {5, {"/dev/sdc", "/dev/sdd"}, 0},
        {5, {"/dev/sdd", "/dev/sde"}, 1},
        {4, {"/dev/sde"}, 1},
        {5, {"/dev/sdz"}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disks.back());
        qlibc::SzListPtr disks(List(c.disks));
        EXPECT_EQ(DRAVSpaceDiskIsSizeEnoughForAction(c.task, &space, disks.get()), c.answer);
    }
    // A new disk exactly as big as a member is taken even below the minimum.
    testsupport::AddBlockDevice("/dev/sdf", 15000000ull * 512);
    // Shrinks only sda to the size of sdf. The other member, sdb, keeps its 30000000 sectors, so
    // one member of equal size is enough for the exception.
    PartitionedDisk("sda", 15000000, table);
    qlibc::SzListPtr same(List({"/dev/sdf"}));
    EXPECT_EQ(DRAVSpaceDiskIsSizeEnoughForAction(5, &space, same.get()), 0);
    // The exception holds for task 5 only; for task 4 the same disk is too small.
    EXPECT_EQ(DRAVSpaceDiskIsSizeEnoughForAction(4, &space, same.get()), 1);
    EXPECT_EQ(DRAVSpaceDiskIsSizeEnoughForAction(5, nullptr, same.get()), -1);
    EXPECT_EQ(DRAVSpaceDiskIsSizeEnoughForAction(5, &space, nullptr), -1);
}

}  // namespace
