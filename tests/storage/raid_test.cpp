// md arrays as the library reads them: levels, sizes, members, resync progress
// and status; the lists of arrays, their reference counts and search; and the
// enumeration of the system's arrays. The md requests answer from fixture files.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "drav_storage.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/md_fixture.h"

using testsupport::MdArray;
using testsupport::MdMember;

namespace {

// The slot of each member is its index in the list, so the order of the names decides the RAID
// positions: {"sda1", "sdb1"} gives sda1 slot 0 and sdb1 slot 1.
std::vector<MdMember> InSync(const std::vector<std::string> &names) {
    std::vector<MdMember> members;
    for (size_t i = 0; i < names.size(); ++i)
        members.push_back({names[i], "in_sync", std::to_string(i)});
    return members;
}

// The active count is the number of members whatever their state. A test with spares or failed
// members that depends on this count has to set it afterwards.
MdArray Array(int number, int level, int raidDisks, std::vector<MdMember> members) {
    MdArray a;
    a.number = number;
    a.kernelLevel = level;
    a.raidDisks = raidDisks;
    a.activeDisks = static_cast<int>(members.size());
    a.members = std::move(members);
    return a;
}

// The paths are copied into strings, so the result stays valid after the disk list is freed. A
// null list gives an empty vector.
std::vector<std::string> Paths(const RAID_DISK *p) {
    std::vector<std::string> out;
    for (; p != nullptr; p = p->next) out.push_back(p->path);
    return out;
}

}  // namespace

TEST(RaidInfo, LevelsSizesAndVersions) {
    // RAID 0 and linear are expected to report a component size of 0, while the redundant levels
    // report 1 MiB in bytes from the same kind of fixture.
    struct {
        int kernelLevel;
        int level;
        uint64_t componentSize;
    } const rows[] = {
        {0, DRAV_RAID_LEVEL_0, 0},           {1, DRAV_RAID_LEVEL_1, 1024 * 1024},
        {5, DRAV_RAID_LEVEL_5, 1024 * 1024}, {6, DRAV_RAID_LEVEL_6, 1024 * 1024},
        {-1, DRAV_RAID_LEVEL_LINEAR, 0},
    };
    int number = 0;
    for (const auto &row : rows) {
        MdArray a = Array(number, row.kernelLevel, 4, InSync({"sda5", "sdb5", "sdc5", "sdd5"}));
        a.spareDisks = 1;
        // 3 GiB stays under the 4 GiB limit, so the member size is taken from the md request and
        // not from sysfs.
        a.bytes = 3ULL << 30;
        testsupport::WriteMdArray(a);
        std::string path = "/dev/md" + std::to_string(number++);
        RAID_INFO *pInfo = nullptr;
        ASSERT_EQ(DRAVRaidInfoGet(path.c_str(), &pInfo), 1) << path;
        EXPECT_EQ(pInfo->number, a.number);
        EXPECT_STREQ(pInfo->path, path.c_str());
        EXPECT_STREQ(pInfo->uuid, "");
        EXPECT_EQ(pInfo->level, row.level) << path;
        EXPECT_EQ(pInfo->sbMajor, 1);
        EXPECT_EQ(pInfo->sbMinor, 2);
        EXPECT_EQ(pInfo->arraySize, 3ULL << 30);
        EXPECT_EQ(pInfo->componentSize, row.componentSize) << path;
        EXPECT_EQ(pInfo->raidDisks, 4);
        EXPECT_EQ(pInfo->activeDisks, 4);
        EXPECT_EQ(pInfo->spareDisks, 1);
        EXPECT_EQ(pInfo->status, DRAV_RAID_STATUS_NORMAL) << path;
        // Sorted member names, each put in front: the list runs backwards.
        EXPECT_EQ(Paths(pInfo->disks),
                  (std::vector<std::string>{"/dev/sdd5", "/dev/sdc5", "/dev/sdb5", "/dev/sda5"}));
        DRAVRaidInfoFree(pInfo);
    }
}

// Past 4 GiB the request's 32-bit member size cannot be trusted: sysfs tells it.
TEST(RaidInfo, LargeMemberSizeComesFromSysfs) {
    // A partitionable array (the "mdp" major of /proc/devices) has its own
    // directory. The major is read once per process, so it is in place first.
    // A long line is one line: what stands past its 255th byte is no entry.
    const std::string longLine = "  8 " + std::string(251, 'x') + "250 mdp\n";
    testsupport::WriteFile("/tmp/devices",
                           "Character devices:\n  1 mem\n253 mdp\n\nBlock devices:\n  9 md\n" +
                               longLine + "254\tmdp\n");
    // Files in /proc cannot be rewritten, so the prepared file is mounted over the real one.
    ASSERT_EQ(mount("/tmp/devices", "/proc/devices", nullptr, MS_BIND, nullptr), 0)
        << strerror(errno);
    MdArray p = Array(4, 1, 2, InSync({"sde1", "sdf1"}));
    p.bytes = 6ULL << 40;
    testsupport::WriteMdArray(p);
    // Major 254 is the mdp major set up above. Each partitionable array owns 64 minors, so minor
    // 128 is array 128 / 64 = 2 and its directory is md_d2, although the node is called md4.
    testsupport::WriteFile("/.machine-fixture/md/md4/dev", "254:128\n");
    testsupport::MakeDirs("/sys/block/md_d2/md");
    testsupport::WriteFile("/sys/block/md_d2/md/component_size", "1048576\n");
    RAID_INFO *pInfo = nullptr;
    ASSERT_EQ(DRAVRaidInfoGet("/dev/md4", &pInfo), 1);
    // The sysfs value is in KiB: 1048576 * 1024 is 1 GiB. It stands in md_d2 alone, so this also
    // shows which directory was read.
    EXPECT_EQ(pInfo->componentSize, 1ULL << 30);
    DRAVRaidInfoFree(pInfo);

    MdArray a = Array(3, 5, 3, InSync({"sda3", "sdb3", "sdc3"}));
    a.bytes = 8ULL << 40;
    // The md driver answers -1 when the member size does not fit its 32-bit field.
    a.sizeKiB = -1;
    a.componentSize = "4294967296\n";  // KiB
    testsupport::WriteMdArray(a);
    ASSERT_EQ(DRAVRaidInfoGet("/dev/md3", &pInfo), 1);
    // 4294967296 KiB is 2^32 * 2^10 = 2^42 bytes, or 4 TiB. This needs 64-bit parsing and
    // multiplication, since the KiB figure alone already overflows 32 bits. It agrees with the
    // array size: a RAID 5 of three members holds two members' worth of data, 8 TiB.
    EXPECT_EQ(pInfo->componentSize, 4ULL << 40);
    DRAVRaidInfoFree(pInfo);

    // A value that fills the whole 50-byte read is not believed.
    testsupport::WriteFile("/sys/block/md3/md/component_size", std::string(50, '1'));
    // The bad size does not fail the read: the array is still returned, with a component size of
    // 0.
    ASSERT_EQ(DRAVRaidInfoGet("/dev/md3", &pInfo), 1);
    EXPECT_EQ(pInfo->componentSize, 0u);
    DRAVRaidInfoFree(pInfo);
}

TEST(RaidInfo, StatusFromMembers) {
    // The expected status is 1 for a complete array, 2 for one that has lost members but still has
    // its data, and 4 for one that has lost too many. RAID 5 bears one loss, RAID 6 two, a
    // two-disk RAID 1 one and RAID 0 none. So 2 of 4 members give 4 on RAID 5 but 2 on RAID 6. A
    // member in the error state gives 4 even when all the needed slots are in sync, and a spare
    // that holds a slot does not count as in sync.
    struct {
        const char *what;
        int kernelLevel = 0;
        int raidDisks;
        std::vector<MdMember> members = {};
        // The two RAID 10 rows set this; their members are all in sync, so counting them would
        // wrongly give status 1.
        int arrayStatus = -1;
        int status;
    } const rows[] = {
        {.what = "raid5 all in sync",
         .kernelLevel = 5,
         .raidDisks = 4,
         .members = InSync({"sda1", "sdb1", "sdc1", "sdd1"}),
         .status = 1},
        {.what = "raid5 3 of 4",
         .kernelLevel = 5,
         .raidDisks = 4,
         .members = InSync({"sda1", "sdb1", "sdc1"}),
         .status = 2},
        {.what = "raid5 2 of 4",
         .kernelLevel = 5,
         .raidDisks = 4,
         .members = InSync({"sda1", "sdb1"}),
         .status = 4},
        {.what = "raid1 1 of 2",
         .kernelLevel = 1,
         .raidDisks = 2,
         .members = InSync({"sda1"}),
         .status = 2},
        {.what = "raid6 2 of 4",
         .kernelLevel = 6,
         .raidDisks = 4,
         .members = InSync({"sda1", "sdb1"}),
         .status = 2},
        {.what = "raid0 1 of 2", .raidDisks = 2, .members = InSync({"sda1"}), .status = 4},
        {.what = "error member",
         .kernelLevel = 5,
         .raidDisks = 3,
         .members = {{"sda1", "in_sync", "0"},
                     {"sdb1", "in_sync", "1"},
                     {"sdc1", "in_sync", "2"},
                     {"sdd1", "error", "3"}},
         .status = 4},
        {.what = "rebuilding spare",
         .kernelLevel = 1,
         .raidDisks = 2,
         .members = {{"sda1", "in_sync", "0"}, {"sdb1", "spare", "1"}},
         .status = 2},
        {.what = "no members", .kernelLevel = 1, .raidDisks = 2, .status = 4},
        // RAID 10 asks the kernel instead of counting.
        {.what = "raid10 degraded",
         .kernelLevel = 10,
         .raidDisks = 4,
         .members = InSync({"sda1", "sdb1", "sdc1", "sdd1"}),
         .arrayStatus = 1,
         .status = 2},
        {.what = "raid10 crashed",
         .kernelLevel = 10,
         .raidDisks = 4,
         .members = InSync({"sda1", "sdb1", "sdc1", "sdd1"}),
         .arrayStatus = 2,
         .status = 4},
    };
    // Each row gets an array number of its own, so member directories written for one row cannot
    // be counted in the next.
    int number = 0;
    for (const auto &row : rows) {
        MdArray a = Array(number, row.kernelLevel, row.raidDisks, row.members);
        a.arrayStatus = row.arrayStatus;
        testsupport::WriteMdArray(a);
        std::string path = "/dev/md" + std::to_string(number++);
        RAID_INFO *pInfo = nullptr;
        ASSERT_EQ(DRAVRaidInfoGet(path.c_str(), &pInfo), 1) << row.what;
        EXPECT_EQ(pInfo->status, row.status) << row.what;
        DRAVRaidInfoFree(pInfo);
    }
}

TEST(RaidInfo, MemberStatesAndSlots) {
    testsupport::WriteMdArray(Array(1, 1, 2,
                                    {{"sda1", "in_sync", "0"},
                                     {"sdb1", "spare", "3"},
                                     {"sdc1", "spare", "none"},
                                     {"sdd1", "faulty", "none"},
                                     {"sde1", "write_mostly,in_sync", "1"},
                                     {"sdf1", "blocked", "2"}}));
    RAID_DISK *pList = nullptr;
    ASSERT_EQ(DRAVRaidDiskListGet("/dev/md1", &pList), 0);
    struct Want {
        std::string path;
        int state;
        int slot;
    };
    // The list runs backwards from the sorted names. "write_mostly,in_sync" and "blocked" both
    // read as in sync (1), and faulty is 2. A spare depends on its slot: with slot 3 it is 8, with
    // "none" it is 16. A slot of "none" becomes -1.
    const std::vector<Want> want = {{"/dev/sdf1", 1, 2},  {"/dev/sde1", 1, 1},
                                    {"/dev/sdd1", 2, -1}, {"/dev/sdc1", 16, -1},
                                    {"/dev/sdb1", 8, 3},  {"/dev/sda1", 1, 0}};
    size_t i = 0;
    for (RAID_DISK *p = pList; p != nullptr; p = p->next, ++i) {
        // This guards the index into the expected values when the list is too long; the count
        // after the loop catches one that is too short.
        ASSERT_LT(i, want.size());
        EXPECT_EQ(p->path, want[i].path);
        EXPECT_EQ(p->state, want[i].state) << p->path;
        EXPECT_EQ(p->slot, want[i].slot) << p->path;
    }
    EXPECT_EQ(i, want.size());
    // The second argument is a mask of states, not a single state. Here sda1, sde1 and sdf1 match;
    // the next call joins the two spare states and finds sdb1 and sdc1.
    EXPECT_EQ(DRAVRaidDiskCount(pList, DRAV_RAID_DISK_IN_SYNC), 3);
    EXPECT_EQ(DRAVRaidDiskCount(pList, DRAV_RAID_DISK_SPARE | DRAV_RAID_DISK_RECOVERING), 2);
    DRAVRaidDiskListFree(pList);

    // A member whose slot file is gone is left out; the others stay.
    unlink("/sys/block/md1/md/dev-sdb1/slot");
    testsupport::LogCapture log;
    // The old list has been freed, so the pointer is reset before it is handed in again.
    pList = nullptr;
    ASSERT_EQ(DRAVRaidDiskListGet("/dev/md1", &pList), 0);
    EXPECT_EQ(Paths(pList).size(), 5u);
    EXPECT_TRUE(log.Has(".*failed to fopen /sys/block/md1/md/dev-sdb1/slot, errno=.*"));
    EXPECT_TRUE(
        log.Has(".*Failed to create disk info from /sys/block/md1/md/dev-sdb1 ,errno=0X900"));
    DRAVRaidDiskListFree(pList);

    // No member directories at all: the caller's list stays as it was.
    testsupport::WriteMdArray(Array(2, 1, 2, {}));
    // The marker lives on the stack and serves just as a recognisable address, so this list must
    // not be passed to the free function.
    RAID_DISK marker{};
    RAID_DISK *pSame = &marker;
    EXPECT_EQ(DRAVRaidDiskListGet("/dev/md2", &pSame), 0);
    EXPECT_EQ(pSame, &marker);

    RAID_DISK *pDisk = nullptr;
    // The rd0 name is not of the dev-<name> form used for members, and it is refused with an error
    // code of its own.
    EXPECT_EQ(DRAVRaidDiskCreate("/sys/block/md1/md/rd0", &pDisk), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x9A00);
}

TEST(RaidInfo, BadPathsStoppedArraysAndFailedRequests) {
    RAID_INFO *pInfo = nullptr;
    // The first path lacks a number, the second is no md device and the third lacks the /dev/
    // prefix. Both functions refuse them with the same code, which differs from that of a null
    // path and that of a missing node.
    for (const char *path : {"/dev/md", "/dev/sda", "md0"}) {
        EXPECT_EQ(DRAVRaidInfoGet(path, &pInfo), -1) << path;
        EXPECT_EQ(QLIBCErrGet(), 0xBE00) << path;
        EXPECT_EQ(DRAVRaidCheckActive(path), -1) << path;
        EXPECT_EQ(QLIBCErrGet(), 0xBE00) << path;
    }
    EXPECT_EQ(DRAVRaidInfoGet(nullptr, &pInfo), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);

    testsupport::WriteFile("/.machine-fixture/.keep", "");
    EXPECT_EQ(DRAVRaidInfoGet("/dev/md9", &pInfo), -1);  // no node
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
    EXPECT_EQ(DRAVRaidIsDetected("/dev/md9"), -1);

    MdArray stopped = Array(5, 5, 3, {});
    // A stopped array has a node that opens but no running array behind it. That is a result of 0
    // with no info handed out, so callers must test for 1 and not merely for the absence of -1.
    stopped.running = false;
    testsupport::WriteMdArray(stopped);
    EXPECT_EQ(DRAVRaidInfoGet("/dev/md5", &pInfo), 0);
    EXPECT_EQ(pInfo, nullptr);
    EXPECT_EQ(DRAVRaidIsDetected("/dev/md5"), 0);

    testsupport::WriteMdArray(Array(6, 5, 3, InSync({"sda1", "sdb1", "sdc1"})));
    EXPECT_EQ(DRAVRaidIsDetected("/dev/md6"), 1);
    // Now the node still opens but the request fails, which must give -1 and not the 0 of a
    // stopped array.
    testsupport::FailMdRequest(6, "array_info", EIO);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVRaidIsDetected("/dev/md6"), -1);
    EXPECT_EQ(DRAVRaidInfoGet("/dev/md6", &pInfo), -1);
    // The library's own error code replaces the system's errno: EIO becomes 0x8000, and ENOTTY
    // below ends in the same code. The first message keeps the system text, the second prints the
    // library code.
    EXPECT_EQ(QLIBCErrGet(), 0x8000);
    EXPECT_TRUE(log.Has(".*Failed to ioctl for raid status, errno=Input/output error"));
    EXPECT_TRUE(log.Has(".*Failed to ioctl /dev/md6, errno=0X8000"));

    // The size request, the sync status and an unknown RAID 10 answer each fail the read.
    struct {
        const char *request;
        const char *message;
    } const failures[] = {{"size", ".*Failed to ioctl for raid size, errno=0X8000"},
                          {"sync_status", ".*Failed to get disk list for /dev/md7, errno=0X8000"}};
    for (const auto &f : failures) {
        testsupport::WriteMdArray(Array(7, 5, 3, InSync({"sda1", "sdb1", "sdc1"})));
        testsupport::FailMdRequest(7, f.request, ENOTTY);
        // Clearing the log ties the expected message to this round's request.
        log.Clear();
        EXPECT_EQ(DRAVRaidInfoGet("/dev/md7", &pInfo), -1) << f.request;
        EXPECT_TRUE(log.Has(f.message)) << f.request;
        // The failure marker has to go before the next round. A size request that still failed
        // could end the read before the sync status is asked for.
        unlink(("/.machine-fixture/md/md7/" + std::string(f.request) + ".errno").c_str());
    }
    MdArray odd = Array(8, 10, 4, InSync({"sda1", "sdb1", "sdc1", "sdd1"}));
    // The status table uses 1 for degraded and 2 for crashed; 3 is neither, and it must fail the
    // read rather than pass as some default.
    odd.arrayStatus = 3;
    testsupport::WriteMdArray(odd);
    log.Clear();
    EXPECT_EQ(DRAVRaidInfoGet("/dev/md8", &pInfo), -1);
    EXPECT_TRUE(log.Has(".*unknown raid status, status=3"));
    // A kernel level outside the table cannot be judged.
    testsupport::WriteMdArray(Array(10, 4, 3, InSync({"sda1", "sdb1", "sdc1"})));
    log.Clear();
    // This is stricter than the superblock read, where raid4 is taken for RAID 5. Here level 4
    // fails the whole call, once in the level lookup and once in the status, and both log a line.
    EXPECT_EQ(DRAVRaidInfoGet("/dev/md10", &pInfo), -1);
    EXPECT_TRUE(log.Has(".*Not supported RAID level: 4"));
    EXPECT_TRUE(log.Has(".*unknown raid level: 4"));
}

TEST(RaidInfo, ResyncStateAndProgress) {
    // The three sync values are a running flag, the amount done and the total. With the flag at 0
    // the other two are ignored, so {0, 50, 100} reports 0 of 0. With the flag at 1, nothing done
    // yet means pending and anything more means running; a pending array keeps its total.
    struct {
        uint64_t sync[3];
        uint32_t state;
        uint64_t done, total;
    } const rows[] = {
        {{0, 50, 100}, DRAV_RAID_SYNC_NONE, 0, 0},
        {{1, 25, 100}, DRAV_RAID_SYNC_RUNNING, 25, 100},
        {{1, 0, 400}, DRAV_RAID_SYNC_PENDING, 0, 400},
    };
    QLIBSZLIST *pPaths = QLIBCSzListAlloc(512);
    int number = 0;
    for (const auto &row : rows) {
        MdArray a = Array(number, 5, 3, InSync({"sda1", "sdb1", "sdc1"}));
        memcpy(a.sync, row.sync, sizeof(a.sync));
        testsupport::WriteMdArray(a);
        std::string path = "/dev/md" + std::to_string(number++);
        RAID_INFO *pInfo = nullptr;
        ASSERT_EQ(DRAVRaidInfoGet(path.c_str(), &pInfo), 1);
        EXPECT_EQ(pInfo->resync.state, row.state) << path;
        EXPECT_EQ(pInfo->resync.done, row.done) << path;
        EXPECT_EQ(pInfo->resync.total, row.total) << path;
        DRAVRaidInfoFree(pInfo);
        ASSERT_GE(QLIBCSzListPush(&pPaths, path.c_str()), 0);
    }
    // Starting from 7 shows that the sums replace the old contents instead of adding to them.
    uint64_t done = 7, total = 7;
    ASSERT_EQ(DRAVRaidRebuildProgressCalculate(pPaths, &done, &total), 0);
    // The idle array adds nothing, so done is 0 + 25 + 0 = 25 and total is 0 + 100 + 400 = 500.
    // The pending array counts towards the total, which keeps the overall progress from looking
    // further along than it is.
    EXPECT_EQ(done, 25u);
    EXPECT_EQ(total, 500u);

    RAID_SYNC_STATUS status;
    // A negative descriptor is refused as a bad parameter before any request is made.
    EXPECT_EQ(DRAVRaidRebuildStatusGet(-1, &status), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);

    // An array that cannot be opened fails the sum and leaves the outputs alone.
    ASSERT_GE(QLIBCSzListPush(&pPaths, "/dev/md42"), 0);
    testsupport::LogCapture log;
    // md42 stands last in the list, after three arrays that can be read. The outputs must still
    // hold 7, so a partial sum may not be written through the pointers.
    done = total = 7;
    EXPECT_EQ(DRAVRaidRebuildProgressCalculate(pPaths, &done, &total), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
    EXPECT_EQ(done, 7u);
    EXPECT_TRUE(log.Has(".*Failed to open /dev/md42, errno=.*"));
    QLIBCSzListFree(pPaths);
}

TEST(RaidList, PushOrderReferencesCountAndDup) {
    RAID_LIST *pList = nullptr;
    for (int n : {1, 2, 3}) {
        RAID_INFO *pInfo = DRAVRaidInfoAlloc();
        ASSERT_NE(pInfo, nullptr);
        pInfo->number = n;
        ASSERT_EQ(DRAVRaidListPush(&pList, pInfo), 0);
    }
    std::vector<int> order;
    for (RAID_LIST *p = pList; p != nullptr; p = p->next) order.push_back(p->info->number);
    // The first array stays at the head and later ones go in directly behind it: 1, then 1 2, then
    // 1 3 2. The caller's head pointer therefore does not change after the first push, but the
    // order is neither that of pushing nor its reverse.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(pList->references, 0);
    EXPECT_EQ(DRAVRaidListCount(pList), 3);
    // A null list is an error here, not an empty list. The disk count further down differs: it
    // returns 0 for null, and the error code alone tells the two cases apart.
    EXPECT_EQ(DRAVRaidListCount(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(DRAVRaidListPush(&pList, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);

    // Two holders: the first free only drops a reference.
    pList->references = 2;
    DRAVRaidListFree(pList);
    EXPECT_EQ(pList->references, 1);
    EXPECT_EQ(DRAVRaidListCount(pList), 3);

    // This info is borrowed: it still belongs to the list and goes away with it, so it is not
    // freed on its own.
    RAID_INFO *pInfo = pList->info;
    for (const char *name : {"/dev/sda1", "/dev/sdb1", "/dev/sdc1"}) {
        RAID_DISK *pDisk = DRAVRaidDiskListAlloc();
        snprintf(pDisk->path, sizeof(pDisk->path), "%s", name);
        // A disk goes in front of the head, unlike an array in its list, so the caller's pointer
        // changes with each push.
        DRAVRaidDiskListPush(&pInfo->disks, pDisk);
    }
    // The copy walks the source from its head and puts each disk in front, which reverses the
    // order: sdc1 sdb1 sda1 becomes sda1 sdb1 sdc1. Code that compares or pairs two lists by
    // position must allow for this.
    RAID_INFO *pCopy = DRAVRaidInfoDup(pInfo);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->number, 1);
    EXPECT_EQ(Paths(pCopy->disks),
              (std::vector<std::string>{"/dev/sda1", "/dev/sdb1", "/dev/sdc1"}));
    EXPECT_EQ(Paths(pInfo->disks),
              (std::vector<std::string>{"/dev/sdc1", "/dev/sdb1", "/dev/sda1"}));
    // The copy owns its disks. Freeing it must leave the source whole, because the source is freed
    // later through the list.
    DRAVRaidInfoFree(pCopy);
    EXPECT_EQ(DRAVRaidInfoDup(nullptr), nullptr);
    EXPECT_EQ(DRAVRaidDiskCount(nullptr, 1), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    DRAVRaidListFree(pList);  // the last holder frees everything (ASan checks)
}

TEST(RaidList, SearchModes) {
    testsupport::Appliance appliance;
    appliance.Defaults(
        {{"internalportcfg", "0xF"}, {"esataportcfg", "0x0"}, {"usbportcfg", "0x0"}});
    // md0: RAID 1 on partition 1 of sda/sdb, resyncing; md2: RAID 5 on
    // partition 3 of sdb/sdc/sdd, idle; md3: RAID 0 on sda/sdd, resyncing.
    struct {
        int number;
        int kernelLevel;
        std::vector<std::string> members;
        uint64_t sync[3];
    } const arrays[] = {{0, 1, {"sda1", "sdb1"}, {1, 10, 100}},
                        {2, 5, {"sdb3", "sdc3", "sdd3"}, {0, 0, 0}},
                        {3, 0, {"sda4", "sdd4"}, {1, 0, 100}}};
    RAID_LIST *pList = nullptr;
    for (const auto &a : arrays) {
        MdArray md =
            Array(a.number, a.kernelLevel, static_cast<int>(a.members.size()), InSync(a.members));
        memcpy(md.sync, a.sync, sizeof(md.sync));
        testsupport::WriteMdArray(md);
        RAID_INFO *pInfo = nullptr;
        std::string path = "/dev/md" + std::to_string(a.number);
        ASSERT_EQ(DRAVRaidInfoGet(path.c_str(), &pInfo), 1) << path;
        // The list owns the info from here on. Pushing 0, 2 and 3 leaves the order md0, md3, md2,
        // and that order decides which array a search meets first.
        ASSERT_EQ(DRAVRaidListPush(&pList, pInfo), 0);
    }
    // The filter holds pointers so that null can mean "do not care", which sets it apart from a
    // wanted value of 0.
    int zero = 0, one = 1, three = 3, four = 4;
    // A filter is a path, a resync flag, a partition number and a mode for the path. Mode 1
    // compares the path with the array's own, mode 2 with its members by disk: /dev/sdc5 finds md2
    // because sdc3 lies on the same disk. /dev/sda belongs to md0 and md3, and the first in the
    // list, md0, is returned. For the idle search md3 is met before md2 but is passed over, since
    // its pending resync is not idle.
    struct {
        const char *what;
        RAID_SEARCH_FILTER filter;
        int result;
        int number;
    } const rows[] = {
        {"array path", {"/dev/md2", nullptr, nullptr, 1}, 1, 2},
        {"no such array", {"/dev/md7", nullptr, nullptr, 1}, 0, -1},
        {"member on the whole disk", {"/dev/sdc5", nullptr, nullptr, 2}, 1, 2},
        {"whole disk itself", {"/dev/sda", nullptr, nullptr, 2}, 1, 0},
        {"disk in no array", {"/dev/sde1", nullptr, nullptr, 2}, 0, -1},
        {"unknown mode", {"/dev/md2", nullptr, nullptr, 3}, 0, -1},
        {"partition 3", {nullptr, nullptr, &three, 0}, 1, 2},
        {"partition 4", {nullptr, nullptr, &four, 0}, 1, 3},
        // A resync filter of 0 takes the first idle array whatever the path says.
        {"idle beats path", {"/dev/md7", &zero, nullptr, 1}, 1, 2},
        {"resyncing", {nullptr, &one, nullptr, 0}, 1, 0},
        {"no criterion", {nullptr, nullptr, nullptr, 0}, 0, -1},
    };
    for (const auto &row : rows) {
        RAID_INFO *pFound = nullptr;
        EXPECT_EQ(DRAVRaidListSearch(pList, &row.filter, &pFound), row.result) << row.what;
        // The found pointer is checked for hits alone; the -1 in the other rows is a filler that
        // is not compared.
        if (row.result == 1) {
            ASSERT_NE(pFound, nullptr) << row.what;
            EXPECT_EQ(pFound->number, row.number) << row.what;
        }
    }
    // RAID 0 resyncing does not count as a resync of redundancy.
    RAID_LIST *pOnlyRaid0 = nullptr;
    for (RAID_LIST *p = pList; p != nullptr; p = p->next)
        if (p->info->number == 3) pOnlyRaid0 = p;
    // This node on the stack borrows md3's info and has no successor, so the search can see just
    // that array. It must not go to the list free, which would release an info the real list still
    // owns.
    RAID_LIST single = {pOnlyRaid0->info, nullptr, 0};
    RAID_SEARCH_FILTER resyncing = {nullptr, &one, nullptr, 0};
    // Together with the idle search above, this shows that a RAID 0 with a pending resync matches
    // neither value of the resync filter. A null result pointer is accepted.
    EXPECT_EQ(DRAVRaidListSearch(&single, &resyncing, nullptr), 0);
    EXPECT_EQ(DRAVRaidListSearch(pList, nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    RAID_DISK *pFound = nullptr;
    // The head is still md0, with sda1 and sdb1. The partition number is ignored in the
    // comparison, so sdb2 finds sdb1.
    EXPECT_EQ(DRAVRaidDiskListSearch(pList->info->disks, "/dev/sdb2", &pFound), 1);
    EXPECT_STREQ(pFound->path, "/dev/sdb1");
    EXPECT_EQ(DRAVRaidDiskListSearch(pList->info->disks, nullptr, nullptr), -1);
    DRAVRaidListFree(pList);
}

TEST(RaidEnum, ArraysOfTheSystem) {
    testsupport::WriteMdArray(Array(0, 1, 2, InSync({"sda1", "sdb1"})));
    testsupport::WriteMdArray(Array(1, 1, 2, InSync({"sda2", "sdb2"})));
    MdArray stopped = Array(2, 5, 3, {});
    stopped.running = false;
    testsupport::WriteMdArray(stopped);
    MdArray dirty = Array(3, 5, 3, InSync({"sda3", "sdb3", "sdc3"}));
    // This state sets up the check at the end that tells a running array from one that the active
    // check accepts.
    dirty.arrayState = "active";
    testsupport::WriteMdArray(dirty);
    testsupport::MakeDirs("/sys/block/md_d0");  // not an mdN entry
    testsupport::MakeDirs("/sys/block/md9");    // no node in /dev

    QLIBSZLIST *pPaths = QLIBCSzListAlloc(512);
    ASSERT_EQ(DRAVRaidPathEnum(&pPaths), 0);
    std::vector<std::string> paths;
    for (int i = 0; i < pPaths->nItem; ++i) paths.push_back(QLIBCSzListGet(pPaths, i));
    // md2 is left out because it is stopped, although it has both a directory and a node. Leaving
    // out an array in this way is not an error.
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/md0", "/dev/md1", "/dev/md3"}));
    QLIBCSzListFree(pPaths);

    RAID_LIST *pList = nullptr;
    // Success is the number of arrays here, whereas the path enumeration above returns 0.
    ASSERT_EQ(DRAVRaidInfoEnum(&pList), 3);
    EXPECT_EQ(DRAVRaidListCount(pList), 3);
    DRAVRaidListFree(pList);
    EXPECT_EQ(DRAVRaidInfoEnum(nullptr), -1);

    // The result is not about running or not: md3 runs and is enumerated, yet its "active" array
    // state gives 0, while md0 gives 1. An array without a node gives -1, so a plain truth test
    // would take that failure for a yes.
    EXPECT_EQ(DRAVRaidCheckActive("/dev/md0"), 1);
    EXPECT_EQ(DRAVRaidCheckActive("/dev/md3"), 0);
    EXPECT_EQ(DRAVRaidCheckActive("/dev/md9"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);

    // A broken array fails the enumeration; nothing is handed back.
    testsupport::FailMdRequest(1, "size", EIO);
    // The pointer is cleared because the earlier list was freed. It must still be null afterwards
    // even though md0 and md3 can be read, so callers have no partial list to free.
    pList = nullptr;
    EXPECT_EQ(DRAVRaidInfoEnum(&pList), -1);
    EXPECT_EQ(pList, nullptr);
}
