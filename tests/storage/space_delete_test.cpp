// Space deletion on a simulated appliance: the mdadm and LVM stand-ins keep
// their state, so every removal is seen by the next step and by the map that
// is written last; what is not the space's own stays byte for byte.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "drav/storage_owners.h"
#include "drav_space.h"
#include "drav_storage.h"
#include "drav_vspace.h"
#include "support/appliance.h"
#include "support/dmsetup.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/lvm_tools.h"
#include "support/space_fixture.h"

using testsupport::ReadFile;
using testsupport::WriteFile;
using Argv = std::vector<std::string>;

namespace {

constexpr const char *kMap = "/tmp/space/space_mapping.xml";

// vg1 on md2 and vg2 on md20, each with one volume; the USB disk's own vg0.
const std::string kLvm =
    "pv /dev/md2 vg1\n"
    "pv /dev/md20 vg2\n"
    "pv /dev/sdi1 vg0\n"
    "vg vg1 vg1-uuid 4096000 1024 4096\n"
    "vg vg2 vg2-uuid 4096000 1024 4096\n"
    "vg vg0 vg0-uuid 1000 0 4096\n"
    "lv vg1 volume_1 lv-uuid-1 1000\n"
    "lv vg2 volume_1 lv-uuid-2 1000\n"
    "lv vg0 usb_1 lv-uuid-0 1000\n";

// Builds one pool's map entry so that it agrees with kLvm. g.substr(5) drops "/dev/", so Pool(1,
// 2, ...) gives path /dev/vg1 and group uuid "vg1-uuid" over /dev/md2, and the sizes 4096000, 1024
// and 4096 repeat the group's line in the LVM state. Change the two together, or the map and the
// tools describe different groups.
std::string Pool(int vg, int md, const std::string &uuid, const std::string &ref) {
    const std::string g = "/dev/vg" + std::to_string(vg);
    return "\t<space path=\"" + g +
           "\" reference=\"@storage_pool\" >\n\t\t<device>\n\t\t\t<lvm path=\"" + g + "\" uuid=\"" +
           g.substr(5) +
           "-uuid\" designed_pv_counts=\"1\" status=\"normal\" total_size=\"4096000\" "
           "free_size=\"1024\" pe_size=\"4096\">\n\t\t\t\t<raids>\n\t\t\t\t\t<raid path=\"/dev/md" +
           std::to_string(md) + "\" uuid=\"" + uuid +
           "\" level=\"raid1\" "
           "version=\"1.2\">\n\t\t\t\t\t</raid>\n\t\t\t\t</raids>\n\t\t\t</lvm>\n"
           "\t\t</device>\n\t\t<reference>\n\t\t\t<volumes>\n\t\t\t\t<volume path=\"" +
           ref + "\" dev_path=\"" + g +
           "/volume_1\">\n\t\t\t\t</volume>\n\t\t\t</volumes>\n\t\t</reference>\n\t</space>\n";
}

// Unlike a pool, the space path is the array itself: the raid element sits directly under the
// device, with no lvm element and no volume list.
std::string SsdCache(int md, const std::string &uuid) {
    const std::string dev = "/dev/md" + std::to_string(md);
    return "\t<space path=\"" + dev +
           "\" reference=\"@ssd_cache\" >\n\t\t<device>\n\t\t\t<raid path=\"" + dev + "\" uuid=\"" +
           uuid + "\" level=\"raid1\" version=\"1.2\">\n\t\t\t</raid>\n\t\t</device>\n\t</space>\n";
}

// Creates a two-disk mirror through the library and hands back the uuid read from the finished
// array. Callers put that uuid in the disk blocks and the map, so all three name the same array.
// The checks are EXPECT, not ASSERT, because a function that returns a value cannot use ASSERT.
std::string Mirror(int md, const char *a, const char *b) {
    qlibc::SzListPtr list(QLIBCSzListAlloc(512));
    QLIBCSzListPush(qlibc::InOut(list), a);
    QLIBCSzListPush(qlibc::InOut(list), b);
    const std::string path = "/dev/md" + std::to_string(md);
    RAID_CREATE_SPEC req = {path.c_str(), nullptr, DRAV_RAID_LEVEL_1, 0, 2, 0, list.get(), 1};
    EXPECT_EQ(DRAVRaidCreate(&req), 0) << path;
    char uuid[64] = "";
    EXPECT_EQ(DRAVRaidUUIDGet(path.c_str(), uuid, sizeof(uuid)), 1) << path;
    return uuid;
}

// The space block on the members' disks.
void Blocks(const std::vector<std::string> &members, uint32_t type, const std::string &path,
            const std::string &uuid, const char *szVg) {
    // One block is filled once and written to all members in a single call. With a null szVg the
    // LVM fields are left as the allocation made them, which is how the SSD cache's block is
    // written.
    drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
    strcpy(b->szMagic, DRAV_BLOCK_MAGIC);
    b->version = DRAV_BLOCK_VERSION;
    b->type = type;
    strcpy(b->szPath, path.c_str());
    b->cacheMode = 3;
    if (szVg != nullptr) {
        b->hasLvm = 1;
        strcpy(b->szVgPath, szVg);
        // Skipping the five characters of "/dev/" turns /dev/vg1 into "vg1-uuid", the uuid that
        // kLvm and Pool give the group.
        snprintf(b->szVgUuid, sizeof(b->szVgUuid), "%s-uuid", szVg + 5);
        b->designedPvCount = 1;
    }
    QLIBCSzListPush(&b->pRaidUuids, uuid.c_str());
    qlibc::SzListPtr list(QLIBCSzListAlloc(512));
    for (const auto &m : members) QLIBCSzListPush(qlibc::InOut(list), m.c_str());
    EXPECT_EQ(DRAVSpaceDiskBlockSet(list.get(), b.get()), 0) << path;
}

// Capping the start at the log's length yields an empty list for a mark past the end, instead of
// an iterator outside the vector.
std::vector<Argv> CallsSince(size_t from) {
    auto calls = testsupport::Appliance::Calls();
    return std::vector<Argv>(calls.begin() + static_cast<long>(std::min(from, calls.size())),
                             calls.end());
}

// The whole argument list must match, so a call with an extra or missing flag does not count.
bool Called(const std::vector<Argv> &calls, const Argv &call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// An empty string stands for any result other than 1, so comparing with "" checks that no
// superblock could be read.
std::string SuperblockUuid(const char *dev) {
    RAID_SUPERBLOCK sb = {};
    return DRAVRaidSuperblockGet(dev, &sb) == 1 ? sb.uuid : "";
}

// Whether the disk has lost its space block.
bool NoBlock(const char *szDisk) {
    // Only a result of 0 counts as lost. A read that fails with another value makes this false, so
    // an error cannot pass for a removed block.
    drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
    return DRAVSpaceDiskBlockGet(szDisk, b.get()) == 0;
}

// Returns the space paths in the order of the map file. The owner takes the parsed list before the
// loop walks it, so it is released on return.
std::vector<std::string> MapPaths() {
    SPACE_INFO *raw = nullptr;
    EXPECT_GE(DRAVSpaceMapFileParse(kMap, &raw), 0);
    drav::SpaceInfoListPtr list(raw);
    std::vector<std::string> paths;
    for (const SPACE_INFO *s = raw; s != nullptr; s = s->pNext) paths.push_back(s->szPath);
    return paths;
}

}  // namespace

// Sets up two pools and an SSD cache, then runs three deletions on the same state: a path that
// matches nothing, the pool on vg1, and the cache on md4. Each stage starts from what the one
// before left, so their order matters.
TEST(SpaceDelete, TakesApartOnlyWhatIsTheSpaces) {
    testsupport::Appliance appliance;
    testsupport::InstallGetKeyValue();
    // Internal a-f, USB i and j.
    appliance
        .Defaults({{"supportraid", "yes"},
                   {"internalportcfg", "0x3F"},
                   {"esataportcfg", "0x0"},
                   {"usbportcfg", "0x300"},
                   {"supportsnapshot", "yes"}})
        .Info({{"enable_snapshot_origin", "yes"}});
    testsupport::InstallMdadm();
    testsupport::CoverSysBlock();
    testsupport::InstallLvmTools(appliance, kLvm);
    testsupport::InstallDmsetup("/dev/null");
    testsupport::MakeDirs("/etc/space");
    std::string partitions = "major minor  #blocks  name\n\n";
    for (const char *d : {"sda", "sdb", "sdc", "sdd", "sde", "sdf", "sdi"}) {
        testsupport::SysDisk(d, std::string("MODEL-") + d, "running", nullptr);
        testsupport::AddBlockDevice(std::string("/dev/") + d, 64 * 1024);
        // Each disk is an ordinary file of 64 KiB of zeros, which lets the test read the whole
        // disk back and compare it.
        WriteFile(std::string("/dev/") + d, std::string(64 * 1024, '\0'));
        // The third letter picks the partition: sdi is listed as sdi1, the others as their data
        // partition, such as sda3.
        partitions += std::string("   8        0    1000 ") + d + (d[2] == 'i' ? "1\n" : "3\n");
    }
    WriteFile("/tmp/partitions", partitions);
    // The bind mount puts the test's list in place of the kernel's; it is undone by the umount at
    // the end of the test.
    ASSERT_EQ(mount("/tmp/partitions", "/proc/partitions", nullptr, MS_BIND, nullptr), 0)
        << strerror(errno);
    // The name md2 is a prefix of md20, so a deletion that matched names by prefix would also hit
    // the second pool and fail the checks below.
    const std::string md2 = Mirror(2, "/dev/sda3", "/dev/sdb3");
    const std::string md20 = Mirror(20, "/dev/sdc3", "/dev/sdd3");
    const std::string md4 = Mirror(4, "/dev/sde3", "/dev/sdf3");
    Blocks({"/dev/sda3", "/dev/sdb3"}, DRAV_SPACE_TYPE_POOL, "/dev/vg1", md2, "/dev/vg1");
    Blocks({"/dev/sdc3", "/dev/sdd3"}, DRAV_SPACE_TYPE_POOL, "/dev/vg2", md20, "/dev/vg2");
    Blocks({"/dev/sde3", "/dev/sdf3"}, DRAV_SPACE_TYPE_SSD_CACHE, "/dev/md4", md4, nullptr);
    // The USB disk holds a copy of md2's member and a group of its own.
    testsupport::MdadmExamine("sdi1", "Version : 1.2\nArray UUID : " + md2 + "\nName : host:2\n");
    // Plain files take the place of the volume device nodes, so their removal can be seen as a
    // missing path.
    for (const char *g : {"/dev/vg0", "/dev/vg1", "/dev/vg2"}) {
        testsupport::MakeDirs(g);
        WriteFile(std::string(g) + "/volume_1", "");
    }
    // The order of the entries counts: MapPaths is later compared with vg2 followed by md4.
    testsupport::WriteSpaceMap("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" +
                               Pool(1, 2, md2, "/volume1") + Pool(2, 20, md20, "/volume2") +
                               SsdCache(4, md4) + "</spaces>\n");
    const std::string kept[] = {"/dev/sdc", "/dev/sdd", "/dev/sdi"};
    std::vector<std::string> keptBytes;
    // Read after the arrays and blocks were written, so for sdc and sdd the saved bytes include
    // the space block that must survive. The disks sde and sdf are left out because the last
    // deletion changes them.
    for (const auto &d : kept) keptBytes.push_back(ReadFile(d));

    // A path no space has: nothing removed.
    size_t mark = testsupport::Appliance::Calls().size();
    // Deleting an unknown path succeeds with 0. The loop then lets mdadm run only to examine (-E);
    // the group and PV removals are forbidden outright, and any other change to the LVM state
    // shows in the comparison after it.
    ASSERT_EQ(DRAVSpaceDelete("/dev/md9"), 0);
    for (const Argv &c : CallsSince(mark)) {
        EXPECT_TRUE(c[0] != "/sbin/mdadm" || c[1] == "-E") << testing::PrintToString(c);
        EXPECT_TRUE(c[0] != "/sbin/pvremove" && c[0] != "/sbin/vgremove")
            << testing::PrintToString(c);
    }
    EXPECT_EQ(ReadFile(testsupport::kLvmState), kLvm);

    // The pool's volume carries a snapshot origin, which goes first.
    SPACE_INFO *raw = nullptr;
    ASSERT_EQ(DRAVSpaceInfoGet("/dev/vg1/volume_1", &raw), 1);
    drav::SpaceInfoListPtr volume(raw);
    ASSERT_EQ(DRAVSpaceSnapshotOriginCreate(volume.get()), 0);
    EXPECT_NE(ReadFile("/tmp/vspace_layer.status").find("SNAPSHOT_ORG:/dev/mapper/vol1-origin"),
              std::string::npos);

    mark = testsupport::Appliance::Calls().size();
    testsupport::LogCapture log;
    ASSERT_EQ(DRAVSpaceDelete("/dev/vg1"), 0) << testing::PrintToString(log.Texts());
    // The map written again holds two spaces: a success, not a failure.
    EXPECT_FALSE(log.Has(".*failed to re-dump.*")) << testing::PrintToString(log.Texts());
    const auto calls = CallsSince(mark);
    // Gives the index of a call's first occurrence, or the list's length when it is absent. The
    // Called assertions must therefore come before the order checks, or a missing call would look
    // like a late one.
    auto at = [&](const Argv &c) {
        return std::find(calls.begin(), calls.end(), c) - calls.begin();
    };
    const Argv originRemoved = {"/sbin/dmsetup", "remove", "vol1-origin"};
    const Argv groupRemoved = {"/sbin/vgremove", "-f", "--", "/dev/vg1"};
    const Argv arrayStopped = {"/sbin/mdadm", "-S", "--", "/dev/md2"};
    ASSERT_TRUE(Called(calls, originRemoved));
    ASSERT_TRUE(Called(calls, groupRemoved));
    ASSERT_TRUE(Called(calls, arrayStopped));
    // The order follows from what holds what: a device-mapper layer keeps the volume under it
    // open, and an active group keeps its array busy.
    EXPECT_LT(at(originRemoved), at(groupRemoved)) << "the layers first";
    EXPECT_LT(at(groupRemoved), at(arrayStopped)) << "the group before its array";
    EXPECT_EQ(ReadFile("/tmp/vspace_layer.status"), "");
    // Exactly its group, PV and volume.
    EXPECT_EQ(ReadFile(testsupport::kLvmState),
              "pv /dev/md20 vg2\n"
              "pv /dev/sdi1 vg0\n"
              "vg vg2 vg2-uuid 4096000 1024 4096\n"
              "vg vg0 vg0-uuid 1000 0 4096\n"
              "lv vg2 volume_1 lv-uuid-2 1000\n"
              "lv vg0 usb_1 lv-uuid-0 1000\n");
    // Even an lvremove is held to these two targets, so removing the volume by its own path would
    // fail here; it has to go along with its group.
    for (const Argv &c : calls) {
        if (c[0] != "/sbin/pvremove" && c[0] != "/sbin/vgremove" && c[0] != "/sbin/lvremove")
            continue;
        EXPECT_TRUE(c.back() == "/dev/md2" || c.back() == "/dev/vg1") << testing::PrintToString(c);
    }
    EXPECT_FALSE(testsupport::Exists("/dev/vg1"));
    EXPECT_TRUE(testsupport::Exists("/dev/vg0/volume_1"));
    EXPECT_TRUE(testsupport::Exists("/dev/vg2/volume_1"));
    // Its array and members' superblocks; md20 and the USB copy stay.
    RAID_INFO *info = nullptr;
    // The lookup gives 0 for an array that is gone and 1 for one found. The pointer is reset after
    // each free so that the next lookup does not start from a released one.
    EXPECT_EQ(DRAVRaidInfoGet("/dev/md2", &info), 0);
    DRAVRaidInfoFree(info);
    info = nullptr;
    EXPECT_EQ(DRAVRaidInfoGet("/dev/md20", &info), 1);
    DRAVRaidInfoFree(info);
    EXPECT_EQ(SuperblockUuid("/dev/sda3"), "");
    EXPECT_EQ(SuperblockUuid("/dev/sdb3"), "");
    EXPECT_EQ(SuperblockUuid("/dev/sdc3"), md20);
    EXPECT_EQ(SuperblockUuid("/dev/sdd3"), md20);
    // The USB partition carries md2's own uuid, so clearing superblocks by uuid alone, without
    // checking membership, would wipe it.
    EXPECT_EQ(SuperblockUuid("/dev/sdi1"), md2);
    // Its blocks; the other disks byte for byte.
    EXPECT_TRUE(NoBlock("/dev/sda"));
    EXPECT_TRUE(NoBlock("/dev/sdb"));
    // Comparing inside EXPECT_TRUE prints just the disk's name on failure, not two 64 KiB strings.
    for (size_t i = 0; i < std::size(kept); ++i)
        EXPECT_TRUE(ReadFile(kept[i]) == keptBytes[i]) << kept[i];
    // The map written again from what is left.
    EXPECT_EQ(MapPaths(), (std::vector<std::string>{"/dev/vg2", "/dev/md4"}));

    // An SSD-cache space: no layers; its array and blocks go, the map follows.
    mark = testsupport::Appliance::Calls().size();
    // Without clearing, a message from the pool's deletion would still be found by the check after
    // this one.
    log.Clear();
    ASSERT_EQ(DRAVSpaceSSDCacheDelete("/dev/md4"), 0);
    EXPECT_FALSE(log.Has(".*failed to re-dump.*")) << testing::PrintToString(log.Texts());
    EXPECT_TRUE(Called(CallsSince(mark), (Argv{"/sbin/mdadm", "-S", "--", "/dev/md4"})));
    EXPECT_EQ(SuperblockUuid("/dev/sde3"), "");
    EXPECT_TRUE(NoBlock("/dev/sde"));
    EXPECT_EQ(MapPaths(), (std::vector<std::string>{"/dev/vg2"}));
    // The saved bytes date from before the first deletion, so this covers both deletions together.
    for (size_t i = 0; i < std::size(kept); ++i)
        EXPECT_TRUE(ReadFile(kept[i]) == keptBytes[i]) << kept[i];
    EXPECT_EQ(umount("/proc/partitions"), 0);
}
