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

constexpr int kR0 = DRAV_RAID_LEVEL_0, kR1 = DRAV_RAID_LEVEL_1, kR5 = DRAV_RAID_LEVEL_5,
              kR6 = DRAV_RAID_LEVEL_6, kR10 = DRAV_RAID_LEVEL_10, kLin = DRAV_RAID_LEVEL_LINEAR;
constexpr int kOk = DRAV_RAID_STATUS_NORMAL, kDeg = DRAV_RAID_STATUS_DEGRADED;
constexpr int kSync = DRAV_RAID_DISK_IN_SYNC, kSpare = DRAV_RAID_DISK_SPARE;
constexpr int kAny = DRAV_SPACE_DISKS_ANY;

// One array as the tables write it; members holds the states of its members.
struct Array {
    int level = kR1;
    int status = kOk;
    int raidDisks = 2;
    std::vector<int> members = {kSync, kSync};
    int spareDisks = 0;
    uint32_t resync = DRAV_RAID_SYNC_NONE;
    uint64_t componentSize = 1000;
};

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
    explicit Records(const std::vector<Array> &arrays) : infos_(arrays.size()) {
        disks_.reserve(64);
        nodes_.resize(arrays.size());
        for (size_t i = 0; i < arrays.size(); ++i) {
            RAID_INFO &r = infos_[i];
            const Array &a = arrays[i];
            r.number = static_cast<int>(i) + 2;
            snprintf(r.path, sizeof(r.path), "/dev/md%d", r.number);
            r.level = a.level;
            r.status = a.status;
            r.raidDisks = a.raidDisks;
            r.spareDisks = a.spareDisks;
            r.resync.state = a.resync;
            r.componentSize = a.componentSize;
            RAID_DISK **tail = &r.disks;
            int n = 0;
            for (int state : a.members) {
                disks_.push_back({});
                RAID_DISK &d = disks_.back();
                snprintf(d.path, sizeof(d.path), "/dev/sd%c%d", 'a' + n++, 5 + static_cast<int>(i));
                d.state = state;
                if (state & kSync) ++r.activeDisks;
                *tail = &d;
                tail = &d.next;
            }
            nodes_[i].info = &r;
            if (i > 0) nodes_[i - 1].next = &nodes_[i];
        }
    }
    Records(const Records &) = delete;
    RAID_INFO *Info(size_t i) { return &infos_[i]; }
    RAID_LIST *List() { return nodes_.empty() ? nullptr : &nodes_[0]; }

  private:
    std::vector<RAID_INFO> infos_;
    std::vector<RAID_DISK> disks_;
    std::vector<RAID_LIST> nodes_;
};

std::string Name(const SPACE_DISK_LIMIT &l) {
    return "{" + std::to_string(l.maxDisks) + ", " + std::to_string(l.minDisks) + ", " +
           std::to_string(l.memberSize) + "}";
}

// A limit the test functions must not touch shows as this.
constexpr SPACE_DISK_LIMIT kUntouched = {77, 77, 77};

struct ArrayCase {
    const char *what;
    int task;
    Array array;
    int answer;
    SPACE_DISK_LIMIT limit;
};

Array Busy(Array a, uint32_t resync, int memberState) {
    a.resync = resync;
    if (memberState != 0) a.members[1] = memberState;
    return a;
}

TEST(SpaceCanDo, ArrayRules) {
    const Array mirror2 = Make(kR1, kOk, 2, {kSync, kSync});
    const Array mirror1 = Make(kR1, kOk, 1, {kSync});
    const Array raid5 = Make(kR5, kOk, 3, {kSync, kSync, kSync});
    const ArrayCase cases[] = {
        {"RAID 1 to 5 on two disks", 8, mirror2, 1, {kAny, 1, 1000}},
        {"RAID 1 to 5 on one disk", 8, mirror1, 1, {kAny, 2, 1000}},
        {"RAID 1 to 5 on three disks",
         8,
         Make(kR1, kOk, 3, {kSync, kSync, kSync}),
         1,
         {kAny, 0, 1000}},
        {"RAID 1 to 5 on a RAID 5", 8, raid5, 0, {0, 0, 1000}},
        {"resync running", 5, Busy(raid5, DRAV_RAID_SYNC_RUNNING, 0), 0, kUntouched},
        {"resync pending", 4, Busy(raid5, DRAV_RAID_SYNC_PENDING, 0), 0, kUntouched},
        {"member in error", 6, Busy(raid5, 0, DRAV_RAID_DISK_ERROR), 0, kUntouched},
        {"member recovering", 4, Busy(raid5, 0, DRAV_RAID_DISK_RECOVERING), 0, kUntouched},
        {"degraded, not a repair", 5, Make(kR5, kDeg, 3, {kSync, kSync}), 0, kUntouched},
        {"repair of one missing", 4, Make(kR5, kDeg, 3, {kSync, kSync}), 1, {1, 1, 1000}},
        {"repair of two missing", 4, Make(kR6, kDeg, 4, {kSync, kSync}), 1, {2, 1, 1000}},
        {"repair of a healthy array", 4, raid5, 0, {0, 0, 1000}},
        {"expand RAID 5", 5, raid5, 1, {kAny, 1, 1000}},
        {"expand RAID 6", 5, Make(kR6, kOk, 4, {kSync, kSync, kSync, kSync}), 1, {kAny, 1, 1000}},
        {"expand linear", 5, Make(kLin, kOk, 2, {kSync, kSync}), 1, {kAny, 1, 1000}},
        {"expand RAID 1", 5, mirror2, 0, {0, 0, 1000}},
        {"healthy RAID 1", 6, mirror2, 1, {0, 0, 1000}},
        {"healthy RAID 0", 6, Make(kR0, kOk, 2, {kSync, kSync}), 0, {0, 0, 1000}},
        {"healthy RAID 10", 6, Make(kR10, kOk, 4, {kSync, kSync, kSync, kSync}), 0, {0, 0, 1000}},
        {"healthy linear", 6, Make(kLin, kOk, 2, {kSync, kSync}), 0, {0, 0, 1000}},
        {"Basic to RAID 1", 7, mirror1, 1, {3, 1, 1000}},
        {"Basic to RAID 1 on two disks", 7, mirror2, 0, {0, 0, 1000}},
        {"RAID 5 without spare", 9, raid5, 1, {kAny, 1, 1000}},
        {"RAID 5 with a spare",
         9,
         Make(kR5, kOk, 3, {kSync, kSync, kSync, kSpare}, 1),
         1,
         {kAny, 0, 1000}},
        {"mirror of two", 10, mirror2, 1, {2, 1, 1000}},
        {"mirror of one", 10, mirror1, 0, {0, 0, 1000}},
        {"mirror of four", 10, Make(kR1, kOk, 4, {kSync, kSync, kSync, kSync}), 0, {0, 0, 1000}},
        {"spare for RAID 1", 11, mirror2, 1, {kAny, 2, 1000}},
        {"spare for RAID 5", 11, raid5, 1, {1, 1, 1000}},
        {"spare for RAID 5 that has one",
         11,
         Make(kR5, kOk, 3, {kSync, kSync, kSync, kSpare}, 1),
         0,
         {0, 0, 1000}},
        {"parity RAID 6", 21, Make(kR6, kOk, 4, {kSync, kSync, kSync, kSync}), 1, {0, 0, 1000}},
        {"parity RAID 1", 21, mirror2, 0, {0, 0, 1000}},
        {"unknown task", 99, raid5, 0, {0, 0, 1000}},
    };
    for (const ArrayCase &c : cases) {
        SCOPED_TRACE(c.what);
        Records records({c.array});
        SPACE_DISK_LIMIT limit = kUntouched;
        EXPECT_EQ(DRAVSpaceIsRaidCanDo(c.task, records.Info(0), &limit), c.answer);
        EXPECT_EQ(Name(limit), Name(c.limit));
        EXPECT_EQ(DRAVSpaceIsRaidCanDo(c.task, records.Info(0), nullptr), c.answer);
    }
    testsupport::LogCapture log;
    Records records({raid5});
    EXPECT_EQ(DRAVSpaceIsRaidCanDo(42, records.Info(0), nullptr), 0);
    EXPECT_TRUE(log.Has(".*Bad parameters: task: 42"));
    EXPECT_EQ(DRAVSpaceIsRaidCanDo(5, nullptr, nullptr), 0);
}

struct SpaceCase {
    const char *what;
    uint32_t layout;
    uint32_t flags;
    int task;
    std::vector<Array> arrays;
    int answer;
    SPACE_DISK_LIMIT limit;
};

TEST(SpaceCanDo, SpaceRules) {
    const Array mirror2 = Make(kR1, kOk, 2, {kSync, kSync});
    const Array raid0 = Make(kR0, kOk, 2, {kSync, kSync});
    const Array raid5 = Make(kR5, kOk, 3, {kSync, kSync, kSync});
    const Array lacks1 = Make(kR5, kDeg, 3, {kSync, kSync});
    const Array lacks2 = Make(kR6, kDeg, 4, {kSync, kSync});
    const SpaceCase cases[] = {
        {"single disk", 3, 0, 5, {raid5}, 0, kUntouched},
        {"unknown layout", 7, 0, 5, {raid5}, 0, kUntouched},
        {"layout 0", 0, 0, 3, {raid5}, 0, kUntouched},
        {"FXR expand, degraded", 1, 2, 5, {raid5, lacks1}, 0, kUntouched},
        {"FXR expand, healthy", 1, 0, 5, {mirror2, raid5}, 1, {kAny, 1, 0}},
        {"FXR repair, missing 1 and 2", 1, 2, 4, {lacks1, lacks2}, 1, {2, 1, 0}},
        {"FXR repair, healthy", 1, 0, 4, {raid5}, 0, kUntouched},
        {"FXR any task", 1, 2, 3, {lacks1}, 1, kUntouched},
        {"FXR any task, crashed", 1, 1, 3, {raid5}, 0, kUntouched},
        {"FXR any task, group not normal", 1, 4, 3, {raid5}, 0, kUntouched},
        {"FXR any task, being built", 1, 8, 3, {raid5}, 0, kUntouched},
        {"FXR without arrays", 1, 0, 3, {}, 0, kUntouched},
        {"FXR parity with a RAID 5", 1, 0, 21, {mirror2, raid5}, 1, kUntouched},
        {"FXR parity without one", 1, 0, 21, {mirror2}, 0, kUntouched},
        {"FXR parity, degraded", 1, 2, 21, {raid5}, 0, kUntouched},
        {"FXR other task", 1, 0, 8, {mirror2}, 0, kUntouched},
        {"RAID 1 to 5", 2, 0, 8, {mirror2}, 1, {kAny, 1, 1000}},
        {"RAID 1 to 5, degraded space", 2, 2, 8, {mirror2}, 0, kUntouched},
        {"custom repair", 2, 2, 4, {lacks1}, 1, {1, 1, 1000}},
        {"custom repair, also crashed", 2, 3, 4, {lacks1}, 0, kUntouched},
        {"custom repair, healthy flags", 2, 0, 4, {lacks1}, 0, kUntouched},
        {"custom, second array allows", 2, 0, 5, {raid0, raid5}, 1, {kAny, 1, 1000}},
        {"custom, none allows", 2, 0, 5, {raid0, mirror2}, 0, kUntouched},
        {"custom without arrays", 2, 0, 5, {}, 0, kUntouched},
        {"old unit RAID, one array", 4, 0, 7, {Make(kR1, kOk, 1, {kSync})}, 1, {3, 1, 1000}},
        {"old unit group repair", 5, 2, 4, {lacks1, lacks2}, 1, {3, 1, 1000}},
        {"old unit group repair, crashed", 5, 1, 4, {lacks1}, 0, kUntouched},
        {"old unit group expand", 5, 0, 5, {raid0, raid5}, 1, {kAny, 1, 1000}},
        {"old unit group expand, degraded", 5, 2, 5, {raid5}, 0, kUntouched},
        {"old unit group healthy", 5, 0, 6, {mirror2}, 1, {kAny, kAny, 1000}},
        {"old unit group, other task", 5, 0, 8, {mirror2}, 0, kUntouched},
        {"old unit group without arrays", 5, 0, 5, {}, 0, kUntouched},
        {"multiple RAID repair", 6, 2, 4, {raid5, lacks1}, 1, {1, 1, 1000}},
        {"multiple RAID repair, flags 0", 6, 0, 4, {lacks1}, 0, kUntouched},
        {"multiple RAID healthy task, degraded space", 6, 2, 6, {lacks1, mirror2}, 1, {0, 0, 1000}},
        {"multiple RAID expand, degraded space", 6, 2, 5, {lacks1, raid5}, 0, kUntouched},
        {"multiple RAID parity", 6, 0, 21, {raid5}, 1, {0, 0, 1000}},
        {"multiple RAID, other task", 6, 0, 8, {mirror2}, 0, kUntouched},
        {"multiple RAID, unavailable", 6, 8, 6, {mirror2}, 0, kUntouched},
    };
    for (const SpaceCase &c : cases) {
        SCOPED_TRACE(c.what);
        Records records(c.arrays);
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
    EXPECT_EQ(DRAVSpaceCanDo(5, nullptr, nullptr), -1);
    EXPECT_TRUE(log.Has(".*Bad parameters for task: 5"));
}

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

QLIBSZLIST *List(const std::vector<std::string> &items) {
    QLIBSZLIST *l = QLIBCSzListAlloc(512);
    for (const auto &s : items) QLIBCSzListPush(&l, s.c_str());
    return l;
}

TEST(SpaceCanDo, DiskCountAndSizeLimits) {
    testsupport::Appliance appliance;
    testsupport::AddBlockDevice("/dev/sda", 2000ull * 512);
    testsupport::AddBlockDevice("/dev/sdb", 1000ull * 512);
    testsupport::AddBlockDevice("/dev/sdc", 999ull * 512);
    qlibc::SzListPtr disks(List({"/dev/sda", "/dev/sdb", "/dev/sdc"}));
    qlibc::SzListPtr two(List({"/dev/sda", "/dev/sdb"}));
    const struct {
        const char *what;
        QLIBSZLIST *disks;
        SPACE_DISK_LIMIT limit;
        int answer;
        const char *message;
    } cases[] = {
        {"two below a minimum of three",
         two.get(),
         {-1, 3, 0},
         -1,
         ".*Disks is not enough for building : diskCount=2, minimal: 3"},
        {"any size, no bounds", disks.get(), {-1, -1, 0}, 0, nullptr},
        {"three above a maximum of two",
         disks.get(),
         {2, 1, 0},
         -1,
         ".*Disks count is too much for building : diskCount=3, maximal: 2"},
        {"the small disk does not count", disks.get(), {2, 2, 1000 * 512}, 0, nullptr},
        {"only one is big enough",
         disks.get(),
         {9999, 2, 1001 * 512},
         -1,
         ".*diskCount=1, minimal: 2"},
        {"no list counts none", nullptr, {-1, 0, 0}, 0, nullptr},
        {"no list below a minimum", nullptr, {-1, 1, 0}, -1, ".*diskCount=0, minimal: 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        EXPECT_EQ(DRAVSpaceDiskCheckLimit(c.disks, &c.limit), c.answer);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.Has(c.message));
        }
    }
    // A disk whose size cannot be read does not count.
    testsupport::LogCapture log;
    qlibc::SzListPtr gone(List({"/dev/sda", "/dev/sdz"}));
    const SPACE_DISK_LIMIT limit = {-1, 2, 512};
    EXPECT_EQ(DRAVSpaceDiskCheckLimit(gone.get(), &limit), -1);
    EXPECT_TRUE(log.Has(".*Failed to get disk information '/dev/sdz'"));
    EXPECT_EQ(DRAVSpaceDiskCheckLimit(disks.get(), nullptr), -1);
    EXPECT_TRUE(log.Has(".*bad parameters"));
}

TEST(SpaceCanDo, ReservedSectors) {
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
    EXPECT_EQ(DRAVSpaceDiskReservedSizeGet(nullptr), 0u);
}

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
        std::vector<Array> arrays;
        const char *raidPath;
        const int32_t *version;
        uint64_t size;
    } cases[] = {
        {"the smallest array decides",
         2,
         1,
         {big, small},
         nullptr,
         &v7,
         5000000 + meta + 9437184ull * 512},
        {"one array chosen by path",
         2,
         1,
         {small, big},
         "/dev/md3",
         &v1,
         9000000 + meta + 2634660ull * 512},
        {"a path no array has", 6, 1, {small}, "/dev/md9", &v7, 0},
        {"old unit layouts", 5, 1, {big}, nullptr, &v7, 9000000 + meta + 9437184ull * 512},
        {"SSD cache: its first array and the gap",
         2,
         DRAV_SPACE_TYPE_SSD_CACHE,
         {big, small},
         nullptr,
         &v7,
         9000000 + 256 * 512 + meta},
        {"SSD cache without array", 2, DRAV_SPACE_TYPE_SSD_CACHE, {}, nullptr, &v7, 0},
        {"single disk", 3, 1, {small}, nullptr, &v7, 0},
        {"unknown layout", 9, 1, {small}, nullptr, &v7, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Records records(c.arrays);
        SPACE_INFO space = {};
        space.layoutKind = c.layout;
        space.type = c.type;
        space.pRaidList = records.List();
        const SPACE_MINIMAL_REQ req = {&space, c.raidPath, c.version};
        uint64_t size = 1;
        EXPECT_EQ(DRAVSpaceMinimalDiskSizeGet(&req, &size), 0);
        EXPECT_EQ(size, c.size);
    }
    uint64_t size = 0;
    EXPECT_EQ(DRAVSpaceMinimalDiskSizeGet(nullptr, &size), -1);
    const SPACE_MINIMAL_REQ noSpace = {nullptr, nullptr, nullptr};
    EXPECT_EQ(DRAVSpaceMinimalDiskSizeGet(&noSpace, &size), -1);
}

// A space on one array in the map, by its reference.
std::string SpaceOnMd(int md, const std::string &ref) {
    const std::string dev = "/dev/md" + std::to_string(md);
    return "\t<space path=\"" + dev + "\" reference=\"" + ref + "\" >\n\t\t<device>\n" +
           "\t\t\t<raid path=\"" + dev + "\" uuid=\"uuid-md" + std::to_string(md) +
           "\" level=\"raid1\" version=\"1.2\">\n\t\t\t</raid>\n\t\t</device>\n\t</space>\n";
}

TEST(SpaceCanDo, DisksInUseBySpacesOfEveryType) {
    testsupport::Appliance().Defaults(
        {{"internalportcfg", "0xF"}, {"usbportcfg", "0x300"}, {"supportraid", "yes"}});
    testsupport::WriteSpaceMap("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" +
                               SpaceOnMd(2, "/volume1") + SpaceOnMd(3, "@ssd_cache") +
                               SpaceOnMd(4, "@unused") + "</spaces>\n");
    testsupport::WriteMdArray(testsupport::Mirror(2, {"sda3", "sdb3"}));
    testsupport::WriteMdArray(testsupport::Mirror(3, {"sdc3"}));
    testsupport::WriteMdArray(testsupport::Mirror(4, {"sdd3"}));
    const struct {
        std::vector<std::string> disks;
        int answer;
    } cases[] = {
        {{"/dev/sde"}, 0}, {{"/dev/sde", "/dev/sdb"}, 1}, {{"/dev/sdc"}, 1},  // an SSD cache's disk
        {{"/dev/sdd"}, 1},  // an unused space's disk
        {{}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disks.empty() ? "none" : c.disks.back());
        qlibc::SzListPtr disks(List(c.disks));
        EXPECT_EQ(DRAVSpaceDiskIsInUse(disks.get()), c.answer);
    }
    EXPECT_EQ(DRAVSpaceDiskIsInUse(nullptr), 0);
}

void InstallSfdisk() {
    testsupport::InstallGetKeyValue();
    testsupport::WriteFile("/sbin/sfdisk", testsupport::ReadFile(SFDISK_STANDIN), 0755);
}

// A disk of the given sectors whose table the partitioning stand-in lists.
void PartitionedDisk(const std::string &name, uint64_t sectors, const std::string &table) {
    testsupport::AddBlockDevice("/dev/" + name, sectors * 512);
    testsupport::WriteFile("/dev/" + name, std::string(512, '\0'));
    testsupport::MakeDirs("/tmp/sfdisk-state");
    testsupport::WriteFile("/tmp/sfdisk-state/" + name, table);
}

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
    EXPECT_EQ(minimal, 20000000ull * 512);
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
    PartitionedDisk("sda", 15000000, table);
    qlibc::SzListPtr same(List({"/dev/sdf"}));
    EXPECT_EQ(DRAVSpaceDiskIsSizeEnoughForAction(5, &space, same.get()), 0);
    EXPECT_EQ(DRAVSpaceDiskIsSizeEnoughForAction(4, &space, same.get()), 1);
    EXPECT_EQ(DRAVSpaceDiskIsSizeEnoughForAction(5, nullptr, same.get()), -1);
    EXPECT_EQ(DRAVSpaceDiskIsSizeEnoughForAction(5, &space, nullptr), -1);
}

}  // namespace
