// The space map writer and dump: the files they leave, read back through the
// map reader and the enumeration; what a failing or a concurrent write leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "drav/storage_owners.h"
#include "drav_space.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/loop_device.h"
#include "support/lvm_tools.h"
#include "support/md_fixture.h"
#include "support/space_fixture.h"

using testsupport::Appliance;

namespace {

// Builds space lists in memory, or a whole machine of disks, arrays and a volume group, has the
// map written from them and compares the files left behind. A write leaves the map and the status
// file in /tmp/space and a dated history in /etc/space; the history differs from the map in that
// its raid elements carry disk lists. Helpers build both the input structures and the expected
// XML, so a change of format has to be made in kGolden, RaidXml and DumpedMap alike. The clock is
// set through SetNow before a history's name is checked.
constexpr const char *kMap = "/tmp/space/space_mapping.xml";
constexpr const char *kStatus = "/tmp/space/space_meta.status";

// The result belongs to the caller, or to the space it is pushed onto. Level is the library's
// code, not the RAID number: the expected map shows 2 as raid1, 4 as raid5 and 8 as raid6. The two
// sb fields come out as version "1.2".
RAID_INFO *Raid(int md, int level, const char *uuid, const std::vector<std::string> &members) {
    RAID_INFO *r = DRAVRaidInfoAlloc();
    r->number = md;
    snprintf(r->path, sizeof(r->path), "/dev/md%d", md);
    strcpy(r->uuid, uuid);
    r->level = level;
    r->sbMajor = 1;
    r->sbMinor = 2;
    // The list is pushed at its head: the last member first.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        RAID_DISK *d = DRAVRaidDiskListAlloc();
        strcpy(d->path, it->c_str());
        d->state = DRAV_RAID_DISK_IN_SYNC;
        // Slots still follow the order of the vector: with two members the loop starts at the last
        // one, where rend - it is 2 and the slot 1, and ends at the first with slot 0.
        d->slot = static_cast<int>(members.rend() - it) - 1;
        DRAVRaidDiskListPush(&r->disks, d);
    }
    return r;
}

// The raid passes into the space's list and is freed along with it; a null raid leaves the list
// empty. The strings are copied without a length check, so they must fit the fields.
SPACE_INFO *Space(uint32_t type, const char *path, const char *ref, RAID_INFO *raid) {
    SPACE_INFO *s = DRAVSpaceInfoAlloc();
    s->type = type;
    strcpy(s->szPath, path);
    strcpy(s->szDevPath, path);
    strcpy(s->szReference, ref);
    if (raid != nullptr) DRAVRaidListPush(&s->pRaidList, raid);
    return s;
}

void AddLv(LVM_VG_INFO *vg, const char *name, uint32_t type, const char *ref) {
    LVM_LV_INFO *lv = DRAVLvmLvInfoAlloc();
    strcpy(lv->name, name);
    // The path is built from vg->path, so the group's path has to be set before its volumes are
    // added.
    snprintf(lv->path, sizeof(lv->path), "%s/%s", vg->path, name);
    lv->type = type;
    strcpy(lv->reference, ref);
    // New volumes go to the tail, so the list keeps the order of the calls; an empty list takes
    // the volume as its head.
    LVM_LV_INFO *tail = vg->lvList;
    if (tail == nullptr) {
        vg->lvList = lv;
        return;
    }
    while (tail->next != nullptr) tail = tail->next;
    tail->next = lv;
}

// The Part's two cases and a LUN whose target holds '&' and '"'.
drav::SpaceInfoListPtr Spaces() {
    SPACE_INFO *volume = Space(1, "/dev/md2", "/volume1", Raid(2, 2, "u-md2", {}));
    SPACE_INFO *pool = Space(4, "/dev/vg1", "@storage_pool", Raid(3, 4, "u-md3", {}));
    LVM_VG_INFO *vg = DRAVLvmVgInfoAlloc();
    strcpy(vg->path, "/dev/vg1");
    strcpy(vg->name, "vg1");
    strcpy(vg->uuid, "vg-uuid");
    vg->designedPvCount = 1;
    vg->statusNormal = 1;
    vg->totalSize = 4096000;
    vg->freeSize = 1024;
    vg->peSize = 4096;
    AddLv(vg, "volume_1", 1, "/volume2");
    AddLv(vg, "iscsi_0", 2, "iqn.2000-01.com.example:target-1");
    // From here the pool owns the group with its volumes, and the returned pointer owns the whole
    // chain from the first space on.
    pool->pVg = vg;
    SPACE_INFO *lun =
        Space(2, "/dev/md4", "iqn.2000-01.com.example:a&b\"c<d>", Raid(4, 8, "u-md4", {}));
    volume->pNext = pool;
    pool->pNext = lun;
    return drav::SpaceInfoListPtr(volume);
}

// That many volumes, each on md2.
drav::SpaceInfoListPtr Volumes(int n) {
    SPACE_INFO *list = nullptr;
    // Counting down while pushing at the head makes the list run upwards: for n = 3 it reads
    // /volume1, /volume2, /volume3.
    for (int i = n; i > 0; --i) {
        SPACE_INFO *s =
            Space(1, "/dev/md2", ("/volume" + std::to_string(i)).c_str(), Raid(2, 2, "u-md2", {}));
        s->pNext = list;
        list = s;
    }
    return drav::SpaceInfoListPtr(list);
}

// The map expected for Spaces(), in list order. The raid elements hold no disks, and the LUN's
// name is escaped in both places where it appears: a&b"c<d> becomes a&amp;b&quot;c&lt;d&gt;.
const std::string kGolden =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<spaces>\n"
    "\t<space path=\"/dev/md2\" reference=\"/volume1\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md2\" uuid=\"u-md2\" level=\"raid1\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volume path=\"/volume1\" dev_path=\"/dev/md2\">\n"
    "\t\t\t</volume>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/vg1\" reference=\"@storage_pool\" >\n"
    "\t\t<device>\n"
    "\t\t\t<lvm path=\"/dev/vg1\" uuid=\"vg-uuid\" designed_pv_counts=\"1\" status=\"normal\" "
    "total_size=\"4096000\" free_size=\"1024\" pe_size=\"4096\">\n"
    "\t\t\t\t<raids>\n"
    "\t\t\t\t\t<raid path=\"/dev/md3\" uuid=\"u-md3\" level=\"raid5\" version=\"1.2\">\n"
    "\t\t\t\t\t</raid>\n"
    "\t\t\t\t</raids>\n"
    "\t\t\t</lvm>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volumes>\n"
    "\t\t\t\t<volume path=\"/volume2\" dev_path=\"/dev/vg1/volume_1\">\n"
    "\t\t\t\t</volume>\n"
    "\t\t\t</volumes>\n"
    "\t\t\t<iscsitrgs>\n"
    "\t\t\t\t<iscsitrg path=\"iqn.2000-01.com.example:target-1\" dev_path=\"/dev/vg1/iscsi_0\">\n"
    "\t\t\t\t</iscsitrg>\n"
    "\t\t\t</iscsitrgs>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/md4\" reference=\"iqn.2000-01.com.example:a&amp;b&quot;c&lt;d&gt;\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md4\" uuid=\"u-md4\" level=\"raid6\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<iscsitrg path=\"iqn.2000-01.com.example:a&amp;b&quot;c&lt;d&gt;\" "
    "dev_path=\"/dev/md4\">\n"
    "\t\t\t</iscsitrg>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "</spaces>\n";

std::vector<std::string> ListDir(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code passed in, a directory that does not exist gives an empty list instead
    // of an exception.
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename());
    // Directory order is not defined, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Histories() {
    return ListDir("/etc/space");
}

// The map with an empty disk list in each raid element, as the history of
// arrays without members holds it.
std::string WithDiskLists(const std::string &map) {
    std::istringstream in(map);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        out += line + "\n";
        // The space after "raid" matters: it keeps the enclosing <raids> element from getting a
        // disk list too.
        if (line.find("<raid ") == std::string::npos) continue;
        // The position of '<' equals the number of leading tabs. A raid element at depth 3 gives
        // three tabs here, and its disks element gets four.
        std::string tabs(line.find('<'), '\t');
        out += tabs + "\t<disks>\n" + tabs + "\t</disks>\n";
    }
    return out;
}

// The history files are named by the local time: the zone is the test's, not the host's.
void SetNow(long long t) {
    setenv("TZ", "UTC0", 1);
    // The C library may keep the zone it read earlier; tzset makes it take the new TZ. With UTC,
    // 1700000000 is 2023-11-14 22:13:20, which gives the name space_history_20231114_221320.xml.
    tzset();
    testsupport::MakeDirs("/.machine-fixture");
    testsupport::WriteFile("/.machine-fixture/now", std::to_string(t) + "\n");
}

mode_t ModeOf(const char *path) {
    struct stat st;
    // A missing file yields 0, which matches none of the modes the tests expect, so its absence
    // fails the comparison as well.
    return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

// Makes a single entry owned by the returned pointer. The writer gets the raw pointer, so the
// owner must live until the write returns.
drav::SpaceMetaListPtr Meta(const char *path, const char *desc, const char *reuse) {
    drav::SpaceMetaListPtr m(DRAVSpaceMetaAlloc());
    strcpy(m->szPath, path);
    strcpy(m->szDesc, desc);
    strcpy(m->szReuseSpaceId, reuse);
    return m;
}

}  // namespace

TEST(SpaceMap, WrittenFilesReadBack) {
    Appliance appliance;
    SetNow(1700000000);
    // A mask of 0077 would strip the group and other bits from new files. The modes 0644 and 0755
    // below therefore show that the writer sets them itself.
    mode_t old = umask(0077);
    auto spaces = Spaces();
    auto meta = Meta("/dev/md2", "line one\nline two\r", "reuse_1");
    ASSERT_EQ(DRAVSpaceMapFileWrite(spaces.get(), meta.get()), 0);
    EXPECT_EQ(umask(old), 0077) << "the writer leaves the mask alone";
    EXPECT_EQ(testsupport::ReadFile(kMap), kGolden);
    EXPECT_EQ(ModeOf(kMap), 0644u);
    EXPECT_EQ(ModeOf("/tmp/space"), 0755u);
    EXPECT_EQ(ModeOf("/etc/space"), 0700u);
    EXPECT_EQ(Histories(), (std::vector<std::string>{"space_history_20231114_221320.xml"}));
    const std::string history = "/etc/space/space_history_20231114_221320.xml";
    EXPECT_EQ(ModeOf(history.c_str()), 0644u);
    EXPECT_EQ(testsupport::ReadFile(history), WithDiskLists(kGolden));
    // The status file is line based: the newline and the carriage return of the description each
    // become a space, which explains the blank before the closing quote.
    EXPECT_EQ(testsupport::ReadFile(kStatus),
              "[/dev/md2]\n\t desc=\"line one line two \"\n\t reuse_space_id=\"reuse_1\"\n");
    EXPECT_EQ(ModeOf(kStatus), 0644u);

    SPACE_INFO *raw = nullptr;
    // The parser returns the number of spaces it read, here the volume, the pool and the LUN.
    ASSERT_EQ(DRAVSpaceMapFileParse(kMap, &raw), 3);
    // The owner takes the list at once, so that a failing ASSERT, which leaves the test early,
    // still frees it.
    drav::SpaceInfoListPtr back(raw);
    const SPACE_INFO *volume = raw, *pool = raw->pNext, *lun = pool->pNext;
    EXPECT_EQ(volume->type, 1u);
    EXPECT_STREQ(volume->szReference, "/volume1");
    ASSERT_NE(volume->pRaidList, nullptr);
    EXPECT_STREQ(volume->pRaidList->info->path, "/dev/md2");
    EXPECT_EQ(volume->pRaidList->next, nullptr);
    EXPECT_EQ(pool->type, 4u);
    ASSERT_NE(pool->pVg, nullptr);
    ASSERT_NE(pool->pVg->lvList, nullptr);
    ASSERT_NE(pool->pVg->lvList->next, nullptr);
    // The two references are compared sorted, so the test does not depend on the order in which
    // the reader lists the volumes of a group.
    std::vector<std::string> lvs = {pool->pVg->lvList->reference,
                                    pool->pVg->lvList->next->reference};
    std::sort(lvs.begin(), lvs.end());
    EXPECT_EQ(lvs, (std::vector<std::string>{"/volume2", "iqn.2000-01.com.example:target-1"}));
    EXPECT_EQ(pool->pVg->totalSize, 4096000u);
    EXPECT_EQ(lun->type, 2u);
    // The reader undoes the escaping: the name comes back with its plain characters.
    EXPECT_STREQ(lun->szReference, "iqn.2000-01.com.example:a&b\"c<d>");
    EXPECT_EQ(lun->pRaidList->info->level, DRAV_RAID_LEVEL_6);

    // The history is a map the reader takes as well.
    raw = nullptr;
    EXPECT_EQ(DRAVSpaceMapFileParse(history.c_str(), &raw), 3);
    DRAVSpaceInfoListFree(raw);
}

TEST(SpaceMap, TwentyHistoriesStay) {
    Appliance appliance;
    testsupport::MakeDirs("/etc/space");
    // Three names that are not finished histories: the .tmp file is to be removed, while the bare
    // "space_history" and "notes" must survive and not count towards the twenty.
    testsupport::WriteFile("/etc/space/space_history_20000101_000000.xml.tmp", "left over");
    testsupport::WriteFile("/etc/space/space_history", "too short a name");
    testsupport::WriteFile("/etc/space/notes", "");
    auto spaces = Spaces();
    std::vector<std::string> expected;
    // One write a second, 21 in all: the names run from 221320 to 221340, and the last write
    // pushes out the first.
    for (int i = 0; i < 21; ++i) {
        SetNow(1700000000 + i);
        // Null metadata is accepted; the map and its history are written all the same.
        ASSERT_EQ(DRAVSpaceMapFileWrite(spaces.get(), nullptr), 0);
        char name[64];
        snprintf(name, sizeof(name), "space_history_20231114_2213%02d.xml", 20 + i);
        expected.push_back(name);
    }
    // The first name is the oldest history, the one expected to be gone.
    expected.erase(expected.begin());
    expected.push_back("notes");
    expected.push_back("space_history");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Histories(), expected) << "the leftover and the oldest went";
}

TEST(SpaceMap, FailedWriteKeepsTheOldMap) {
    Appliance appliance;
    auto spaces = Spaces();
    // The temporary Meta lives until the end of the full expression, so its raw pointer stays
    // valid throughout the call.
    ASSERT_EQ(DRAVSpaceMapFileWrite(spaces.get(), Meta("/dev/md2", "d", "reuse_1").get()), 0);
    // Contents are saved before the mount, because the tmpfs will hide the files that lie in
    // /tmp/space now.
    const std::string oldMap = testsupport::ReadFile(kMap);
    const std::string oldStatus = testsupport::ReadFile(kStatus);
    const auto oldHistories = Histories();
    // A full /tmp/space: the old files are copied onto a small tmpfs, the rest filled.
    testsupport::MountTmpfs("tmpfs", "/tmp/space", 1);
    testsupport::WriteFile(kMap, oldMap);
    testsupport::WriteFile(kStatus, oldStatus);
    int fd = open("/tmp/space/filler", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'x');
    // Filling goes on until write fails for lack of room. The map and status were put in place
    // first; afterwards there would be no space for them.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);

    // Many spaces, so that the map does not fit in what is left.
    auto manyOwner = Volumes(200);
    SPACE_INFO *many = manyOwner.get();
    // A time not used before: a history written by mistake would get a name of its own and show up
    // in the listing.
    SetNow(1700000100);
    testsupport::LogCapture log;
    // The new metadata differs from the old in path, description and id, so a status file replaced
    // despite the failure would be noticed.
    EXPECT_EQ(DRAVSpaceMapFileWrite(many, Meta("/dev/md9", "new", "reuse_9").get()), -1);
    EXPECT_EQ(testsupport::ReadFile(kMap), oldMap) << "byte for byte";
    EXPECT_EQ(testsupport::ReadFile(kStatus), oldStatus);
    EXPECT_EQ(Histories(), oldHistories) << "no history without a map";
    EXPECT_EQ(ListDir("/tmp/space"),
              (std::vector<std::string>{"filler", "space_mapping.xml", "space_meta.status"}))
        << "no temporary file stays";
    // The mount goes last, since unmounting earlier would bring back the hidden files and the
    // checks above would read those.
    EXPECT_EQ(umount("/tmp/space"), 0);
}

TEST(SpaceMap, ReadersNeverSeeHalfAMap) {
    Appliance appliance;
    auto owner = Volumes(300);
    SPACE_INFO *many = owner.get();
    // A complete map has to exist before the child starts, or its first read could find no file.
    ASSERT_EQ(DRAVSpaceMapFileWrite(many, nullptr), 0);
    testsupport::RunningChild reader([](testsupport::ChildSteps &steps) {
        // Parses until the writer is done: every read must see all 300 spaces.
        steps.Ready();
        for (int i = 0; i < 400; ++i) {
            SPACE_INFO *raw = nullptr;
            int n = DRAVSpaceMapFileParse(kMap, &raw);
            DRAVSpaceInfoListFree(raw);
            // Any count but 300 ends the child with 1, whether the parse failed or saw a shortened
            // list; the parent gets that value from Wait.
            if (n != 300) return 1;
        }
        return 0;
    });
    // Waiting for the child to be ready lets its reads overlap the writes below.
    ASSERT_TRUE(reader.Ready());
    for (int i = 0; i < 40; ++i) {
        // Each write gets its own second, so each makes a new history next to the replaced map.
        SetNow(1700000000 + i);
        ASSERT_EQ(DRAVSpaceMapFileWrite(many, nullptr), 0);
    }
    EXPECT_EQ(reader.Wait(), 0) << "a reader saw a partial map";
}

namespace {

// The tools the dump asks of the volume groups: vg1 with volume_1 and iscsi_0 on md3.
void PoolTools(Appliance &appliance) {
    // These sizes and names return in DumpedMap: 4096000, 1024 and 4096 are the total, free and
    // extent sizes of its lvm element.
    testsupport::InstallLvmTools(appliance,
                                 testsupport::LvmPv("/dev/md3", "vg1") +
                                     testsupport::LvmVg("vg1", "vg1-uuid", 4096000, 1024, 4096) +
                                     testsupport::LvmLv("vg1", "volume_1", "lv-uuid-1", 1000) +
                                     testsupport::LvmLv("vg1", "iscsi_0", "lv-uuid-2", 1000));
}

// Writes one space block to all the given members. The dump takes from it what the arrays
// themselves do not tell: the space's path, description and reuse id, and for a pool the group it
// belongs to.
void Block(const std::vector<std::string> &members, uint32_t type, const char *path,
           const char *desc, const char *reuse, const char *uuid, bool lvm) {
    drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
    strcpy(b->szMagic, DRAV_BLOCK_MAGIC);
    b->version = DRAV_BLOCK_VERSION;
    b->type = type;
    strcpy(b->szPath, path);
    strcpy(b->szDesc, desc);
    strcpy(b->szReuseSpaceId, reuse);
    b->cacheMode = 3;
    if (lvm) {
        b->hasLvm = 1;
        strcpy(b->szVgPath, "/dev/vg1");
        strcpy(b->szVgUuid, "vg1-uuid");
        b->designedPvCount = 1;
    }
    // The block names its array by uuid, so the array must exist and its uuid be known before this
    // is called.
    QLIBCSzListPush(&b->pRaidUuids, uuid);
    QLIBSZLIST *list = QLIBCSzListAlloc(512);
    for (const auto &m : members) QLIBCSzListPush(&list, m.c_str());
    EXPECT_EQ(DRAVSpaceDiskBlockSet(list, b.get()), 0);
    QLIBCSzListFree(list);
}

std::string RaidXml(int md, const std::string &uuid, const std::string &tabs,
                    const std::vector<std::string> &disks) {
    std::string dev = "/dev/md" + std::to_string(md);
    std::string s = tabs + "<raid path=\"" + dev + "\" uuid=\"" + uuid +
                    "\" level=\"raid1\" version=\"1.2\">\n";
    // Without disks the whole element is left out, not written empty; that is the form the map
    // uses.
    if (!disks.empty()) {
        s += tabs + "\t<disks>\n";
        for (size_t i = 0; i < disks.size(); ++i) {
            s += tabs + "\t\t<disk status=\"normal\" dev_path=\"/dev/" + disks[i] +
                 "\" model=\"MODEL-" + disks[i].substr(0, 3) +
                 "\" serial=\"\" partition_version=\"0\" slot=\"" + std::to_string(i) + "\">\n";
            s += tabs + "\t\t</disk>\n";
        }
        s += tabs + "\t</disks>\n";
    }
    return s + tabs + "</raid>\n";
}

// One text serves both files: withDisks false gives the map, true the history. The uuids are
// passed in because they are not known until the arrays have been created.
std::string DumpedMap(const std::string &md2, const std::string &md3, bool withDisks) {
    auto disks = [&](std::vector<std::string> d) {
        return withDisks ? d : std::vector<std::string>{};
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n"
           "\t<space path=\"/dev/md2\" reference=\"/volume2\" >\n\t\t<device>\n" +
           RaidXml(2, md2, "\t\t\t", disks({"sda3", "sdb3"})) +
           "\t\t</device>\n\t\t<reference>\n"
           "\t\t\t<volume path=\"/volume2\" dev_path=\"/dev/md2\">\n\t\t\t</volume>\n"
           "\t\t</reference>\n\t</space>\n"
           "\t<space path=\"/dev/vg1\" reference=\"@storage_pool\" >\n\t\t<device>\n"
           "\t\t\t<lvm path=\"/dev/vg1\" uuid=\"vg1-uuid\" designed_pv_counts=\"1\" "
           "status=\"normal\" total_size=\"4096000\" free_size=\"1024\" pe_size=\"4096\">\n"
           "\t\t\t\t<raids>\n" +
           RaidXml(3, md3, "\t\t\t\t\t", disks({"sdc3", "sdd3"})) +
           "\t\t\t\t</raids>\n\t\t\t</lvm>\n\t\t</device>\n\t\t<reference>\n"
           "\t\t\t<volumes>\n"
           "\t\t\t\t<volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\">\n"
           "\t\t\t\t</volume>\n\t\t\t</volumes>\n"
           "\t\t\t<iscsitrgs>\n"
           "\t\t\t\t<iscsitrg path=\"iqn.2000-01.com.example:target-1\" "
           "dev_path=\"/dev/vg1/iscsi_0\">\n"
           "\t\t\t\t</iscsitrg>\n\t\t\t</iscsitrgs>\n"
           "\t\t</reference>\n\t</space>\n</spaces>\n";
}

}  // namespace

TEST(SpaceMap, DumpOfAVolumeAndAPool) {
    Appliance appliance;
    testsupport::InstallGetKeyValue();
    appliance.Defaults({{"supportraid", "yes"},
                        {"internalportcfg", "0xF"},
                        {"esataportcfg", "0x0"},
                        {"usbportcfg", "0x0"}});
    PoolTools(appliance);
    testsupport::InstallMdadm();
    testsupport::CoverSysBlock();
    SetNow(1700000000);
    // Each disk needs a sysfs entry, a device node and zeroed contents before arrays can be made
    // on its partitions.
    for (const char *d : {"sda", "sdb", "sdc", "sdd"}) {
        testsupport::SysDisk(d, std::string("MODEL-") + d, "running", nullptr);
        testsupport::AddBlockDevice(std::string("/dev/") + d, 64 * 1024);
        testsupport::WriteFile(std::string("/dev/") + d, std::string(64 * 1024, '\0'));
    }
    for (int md : {2, 3}) {
        QLIBSZLIST *list = QLIBCSzListAlloc(512);
        for (const char *d : md == 2 ? std::vector<const char *>{"/dev/sda3", "/dev/sdb3"}
                                     : std::vector<const char *>{"/dev/sdc3", "/dev/sdd3"})
            QLIBCSzListPush(&list, d);
        RAID_CREATE_SPEC req = {
            md == 2 ? "/dev/md2" : "/dev/md3", nullptr, DRAV_RAID_LEVEL_1, 0, 2, 0, list, 1};
        ASSERT_EQ(DRAVRaidCreate(&req), 0);
        QLIBCSzListFree(list);
    }
    char md2[64], md3[64];
    // The uuids are read back for two uses: the blocks written next must carry them, and the
    // expected XML contains them.
    ASSERT_EQ(DRAVRaidUUIDGet("/dev/md2", md2, sizeof(md2)), 1);
    ASSERT_EQ(DRAVRaidUUIDGet("/dev/md3", md3, sizeof(md3)), 1);
    Block({"/dev/sda3", "/dev/sdb3"}, DRAV_SPACE_TYPE_VOLUME, "/volume2", "first volume", "reuse_1",
          md2, false);
    Block({"/dev/sdc3", "/dev/sdd3"}, DRAV_SPACE_TYPE_POOL, "/dev/vg1", "the pool", "reuse_2", md3,
          true);
    testsupport::MakeDirs("/dev/vg1");
    testsupport::LoopDevice store("/dev/vg1/drav_vg_reserved_area", 1, "");
    // Where no loop device can be had the test is skipped with the reason, not failed.
    if (!store.Ok()) GTEST_SKIP() << store.Reason();
    {
        std::string header = "DRAVONIX_POOL_META_SUPER_BLOCK";
        // The text is padded with zero bytes to 64, and 8 more follow, which makes the 72 bytes
        // pwrite must report. The length is passed to std::string because the literal contains
        // zero bytes and would otherwise end at the first.
        header.resize(64, '\0');
        header += std::string("\0\0\0\1\0\0\0\0", 8);
        int fd = open("/dev/vg1/drav_vg_reserved_area", O_WRONLY);
        ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), 72);
        close(fd);
        POOL_META meta = {};
        POOL_META_OPS ops = {};
        // The header has to be on the device before the open, which is expected to succeed on it.
        ASSERT_EQ(DRAVSpacePoolMetaOpen("/dev/vg1", 2, &meta, &ops), 0);
        // Entries are keyed by the volume's name inside the group. "pool volume" comes back as the
        // description in the status file, and the second text as the target's name in the map.
        EXPECT_EQ(ops.fnMetaAdd(&meta, "volume_1", "pool volume"), 0);
        EXPECT_EQ(ops.fnMetaAdd(&meta, "iscsi_0", "iqn.2000-01.com.example:target-1"), 0);
        DRAVSpacePoolMetaClose(&meta);
    }
    testsupport::AddBlockDevice("/dev/mapper/vg1-volume_1", 3 << 20);
    testsupport::AddBlockDevice("/dev/mapper/vg1-iscsi_0", 1 << 20);

    // The result counts the spaces in the map, the volume on md2 and the pool; the pool's two
    // logical volumes are not counted.
    ASSERT_EQ(DRAVSpaceMapFileDump(), 2);
    EXPECT_EQ(testsupport::ReadFile(kMap), DumpedMap(md2, md3, false));
    EXPECT_EQ(testsupport::ReadFile("/etc/space/space_history_20231114_221320.xml"),
              DumpedMap(md2, md3, true));
    // The volume inside the pool has a section of its own, ahead of the pool and with an empty
    // reuse id; the LUN has none.
    EXPECT_EQ(testsupport::ReadFile(kStatus),
              "[/dev/md2]\n\t desc=\"first volume\"\n\t reuse_space_id=\"reuse_1\"\n"
              "[/dev/vg1/volume_1]\n\t desc=\"pool volume\"\n\t reuse_space_id=\"\"\n"
              "[/dev/vg1]\n\t desc=\"the pool\"\n\t reuse_space_id=\"reuse_2\"\n");

    SPACE_INFO *raw = nullptr;
    // The mask joins the types 1, 2 and 4, so volumes, LUNs and pools are all listed.
    int mask = 7;
    SPACE_FILTER filter = {};
    filter.pTypeMask = &mask;
    // Four here against two from the dump: the enumeration lists the pool's volume and LUN as
    // spaces of their own. The pool's reference is its path, not the "@storage_pool" of the map.
    ASSERT_EQ(DRAVSpaceInfoEnum(&filter, &raw), 4);
    drav::SpaceInfoListPtr spaces(raw);
    std::vector<std::string> seen;
    for (const SPACE_INFO *s = raw; s != nullptr; s = s->pNext)
        seen.push_back(std::to_string(s->type) + " " + s->szPath + " " + s->szReference);
    EXPECT_EQ(seen, (std::vector<std::string>{"1 /dev/md2 /volume2", "1 /dev/vg1/volume_1 /volume1",
                                              "2 /dev/vg1/iscsi_0 iqn.2000-01.com.example:target-1",
                                              "4 /dev/vg1 /dev/vg1"}));
}

TEST(SpaceMap, DumpKeepsSpacesItCannotReadAnew) {
    Appliance appliance;
    testsupport::InstallGetKeyValue();
    appliance.Defaults({{"supportraid", "yes"}, {"internalportcfg", "0xF"}});
    PoolTools(appliance);
    testsupport::SetLvmState("");
    testsupport::InstallMdadm();
    const std::string old =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n"
        "\t<space path=\"/dev/md4\" reference=\"/volume4\" >\n\t\t<device>\n"
        "\t\t\t<raid path=\"/dev/md4\" uuid=\"uuid-md4\" level=\"raid1\" version=\"1.2\">\n"
        "\t\t\t</raid>\n\t\t</device>\n\t\t<reference>\n"
        "\t\t\t<volume path=\"/volume4\" dev_path=\"/dev/md4\">\n\t\t\t</volume>\n"
        "\t\t</reference>\n\t</space>\n</spaces>\n";
    testsupport::WriteSpaceMap(old);
    testsupport::WriteFile(kStatus,
                           "[/dev/md4]\n\t desc=\"kept\"\n\t reuse_space_id=\"reuse_4\"\n");
    // An array whose members are all gone keeps the space the map gave it.
    testsupport::MdArray bare = testsupport::Mirror(4, {});
    // The array still wants two disks though it has no member, so there is no disk left from which
    // a space block could be read.
    bare.raidDisks = 2;
    testsupport::WriteMdArray(bare);
    testsupport::AddBlockDevice("/dev/md4", 3 << 20);
    // The one space counted is the one carried over from the old map; its description and reuse id
    // come from the old status file.
    ASSERT_EQ(DRAVSpaceMapFileDump(), 1);
    EXPECT_EQ(testsupport::ReadFile(kMap), old);
    EXPECT_EQ(testsupport::ReadFile(kStatus),
              "[/dev/md4]\n\t desc=\"kept\"\n\t reuse_space_id=\"reuse_4\"\n");

    // An array that cannot be read leaves the map as it is.
    testsupport::WriteMdArray(testsupport::Mirror(2, {"sda3", "sdb3"}));
    // With the size request of md2 failing, the dump gives up as a whole instead of writing a map
    // without that array.
    testsupport::FailMdRequest(2, "size", EIO);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVSpaceMapFileDump(), -1);
    EXPECT_TRUE(log.Has(".*Failed to enum RAID info"));
    EXPECT_EQ(testsupport::ReadFile(kMap), old);
}
