// Storage spaces: the space map reader, the build files, the enumeration with
// live arrays, spaces being built and virtual-space layers, and the filter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drav_storage.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/space_fixture.h"

using testsupport::Exists;
using testsupport::LogCapture;
using testsupport::MdArray;
using testsupport::Mirror;
using testsupport::WriteBuildFile;
using testsupport::WriteFile;
using testsupport::WriteMdArray;
using testsupport::WriteSpaceMap;

namespace {

// Tests write this file through WriteSpaceMap, which is given no path, so the helper must put the
// map at exactly this place. The .xml ending matters too: the reader refuses a .txt name.
const std::string kMap = "/tmp/space/space_mapping.xml";

// The body goes in unescaped, so callers pass finished space elements. Tests that need a wrong
// root or a truncated document call WriteSpaceMap directly instead.
std::string Spaces(const std::string &body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" + body + "</spaces>\n";
}

// A volume directly on one array, as the map writer puts it.
std::string VolumeOnMd(int md, const std::string &ref, const std::string &level = "raid1") {
    // One device name fills the space path, the array path and the volume's dev_path, so md 2
    // gives /dev/md2 in all three places and uuid-md2 as the array's UUID. The layer test relies
    // on that UUID pattern for its own key.
    const std::string dev = "/dev/md" + std::to_string(md);
    return "\t<space path=\"" + dev + "\" reference=\"" + ref + "\" >\n\t\t<device>\n" +
           "\t\t\t<raid path=\"" + dev + "\" uuid=\"uuid-md" + std::to_string(md) + "\" level=\"" +
           level + "\" version=\"1.2\">\n\t\t\t</raid>\n\t\t</device>\n" +
           "\t\t<reference>\n\t\t\t<volume path=\"" + ref + "\" dev_path=\"" + dev +
           "\">\n\t\t\t</volume>\n\t\t</reference>\n\t</space>\n";
}

// A pool on /dev/vg1 over /dev/md2 with volume_1 (a volume) and iscsi_0 (a LUN).
const std::string kPool =
    "\t<space path=\"/dev/vg1\" reference=\"@storage_pool\" >\n"
    "\t\t<device>\n"
    "\t\t\t<lvm path=\"/dev/vg1\" uuid=\"vg-uuid\" designed_pv_counts=\"1\" status=\"normal\" "
    "total_size=\"4096000\" free_size=\"1024\" pe_size=\"4096\">\n"
    "\t\t\t\t<raids>\n"
    "\t\t\t\t\t<raid path=\"/dev/md2\" uuid=\"md2-uuid\" level=\"raid5\" version=\"1.2\">\n"
    "\t\t\t\t\t</raid>\n"
    "\t\t\t\t</raids>\n"
    "\t\t\t</lvm>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volumes>\n"
    "\t\t\t\t<volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\">\n"
    "\t\t\t\t</volume>\n"
    "\t\t\t</volumes>\n"
    "\t\t\t<iscsitrgs>\n"
    "\t\t\t\t<iscsitrg path=\"iqn.2000-01.com.example:target-1\" dev_path=\"/dev/vg1/iscsi_0\">\n"
    "\t\t\t\t</iscsitrg>\n"
    "\t\t\t</iscsitrgs>\n"
    "\t\t</reference>\n"
    "\t</space>\n";

// The paths are copied into strings, so the result stays usable after the list is freed, and the
// list order is kept for exact comparison.
std::vector<std::string> Paths(const SPACE_INFO *list) {
    std::vector<std::string> v;
    for (; list != nullptr; list = list->pNext) v.push_back(list->szPath);
    return v;
}

// An entry whose info is null is not counted. A result of 1 therefore also tells the tests that
// some entry has an array description, though not that it is the first one unless the list has no
// empty entries.
int ArrayCount(const SPACE_INFO *s) {
    int n = 0;
    for (const RAID_LIST *r = s->pRaidList; r != nullptr; r = r->next) n += r->info != nullptr;
    return n;
}

// The internal mask sets bits 0 to 3 and the USB mask bits 8 and 9, so no port is in both. Tests
// call this before they describe arrays or run an enumeration.
void InternalDisks() {
    testsupport::Appliance().Defaults(
        {{"internalportcfg", "0xF"}, {"usbportcfg", "0x300"}, {"supportraid", "yes"}});
}

}  // namespace

// The parser returns the number of spaces it read, not a zero for success, and hands over a list
// that the caller must free.
TEST(SpaceMap, VolumeOnOneArray) {
    WriteSpaceMap(Spaces(VolumeOnMd(2, "/volume1")));
    SPACE_INFO *list = nullptr;
    ASSERT_EQ(DRAVSpaceMapFileParse(kMap.c_str(), &list), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->type, 1u);
    EXPECT_STREQ(list->szPath, "/dev/md2");
    EXPECT_STREQ(list->szDevPath, "/dev/md2");
    EXPECT_STREQ(list->szReference, "/volume1");
    EXPECT_EQ(list->pVg, nullptr);
    ASSERT_EQ(ArrayCount(list), 1);
    EXPECT_STREQ(list->pRaidList->info->path, "/dev/md2");
    EXPECT_STREQ(list->pRaidList->info->uuid, "uuid-md2");
    // The level is stored as a bit rather than as the number in the name: raid1 becomes 2, raid5
    // becomes 4 and raid6 becomes 8. The table in ReferencesAndLevels walks through the others.
    EXPECT_EQ(list->pRaidList->info->level, 2);
    DRAVSpaceInfoListFree(list);
}

// One pool element gives one space record. Its volume and its LUN do not become spaces at this
// stage but hang on the group as logical volumes; turning them into spaces of their own is left to
// the enumeration.
TEST(SpaceMap, PoolWithItsLogicalVolumes) {
    WriteSpaceMap(Spaces(kPool));
    SPACE_INFO *list = nullptr;
    ASSERT_EQ(DRAVSpaceMapFileParse(kMap.c_str(), &list), 1);
    EXPECT_EQ(list->type, 4u);
    EXPECT_STREQ(list->szReference, "@storage_pool");
    const LVM_VG_INFO *vg = list->pVg;
    ASSERT_NE(vg, nullptr);
    EXPECT_STREQ(vg->name, "vg1");
    EXPECT_STREQ(vg->uuid, "vg-uuid");
    EXPECT_EQ(vg->statusNormal, 1u);
    EXPECT_EQ(vg->designedPvCount, 1u);
    EXPECT_EQ(vg->totalSize, 4096000u);
    EXPECT_EQ(vg->peSize, 4096u);
    // The map has no list of physical volumes as such. The entry here comes from the raid element
    // inside the group, whose path /dev/md2 serves as the physical volume.
    ASSERT_EQ(vg->pvList->nItem, 1);
    EXPECT_STREQ(QLIBCSzListGet(vg->pvList, 0), "/dev/md2");
    // Copying the fields into a comparable struct lets one assertion check the number, the order
    // and the content of the logical volumes together.
    struct Lv {
        std::string name, path, mapper, reference;
        unsigned type;
        bool operator==(const Lv &) const = default;
    };
    std::vector<Lv> lvs;
    for (const LVM_LV_INFO *lv = vg->lvList; lv != nullptr; lv = lv->next)
        lvs.push_back({lv->name, lv->path, lv->mapperPath, lv->reference, lv->type});
    // The name is the last part of dev_path, and the mapper path joins group and name with a dash:
    // /dev/vg1/volume_1 gives /dev/mapper/vg1-volume_1. Volumes come before LUNs, as in the map.
    EXPECT_EQ(lvs, (std::vector<Lv>{{.name = "volume_1",
                                     .path = "/dev/vg1/volume_1",
                                     .mapper = "/dev/mapper/vg1-volume_1",
                                     .reference = "/volume1",
                                     .type = 1},
                                    {.name = "iscsi_0",
                                     .path = "/dev/vg1/iscsi_0",
                                     .mapper = "/dev/mapper/vg1-iscsi_0",
                                     .reference = "iqn.2000-01.com.example:target-1",
                                     .type = 2}}));
    DRAVSpaceInfoListFree(list);
}

// The reference alone decides the type, and the types are single bits: a volume path gives 1, an
// iqn name 2, @storage_pool 4, @ssd_cache 8 and @unused 16. That is why callers can combine them
// into a mask.
TEST(SpaceMap, ReferencesAndLevels) {
    // The stored reference is listed apart from the written one because the cache rows differ: the
    // @ssd_cache prefix is cut off, leaving the text after the colon or an empty string. The level
    // bit defaults to 0 for the row with an unknown level.
    struct {
        const char *reference, *level;
        unsigned type;
        const char *stored;
        int levelBit = 0;
    } const rows[] = {
        {.reference = "/volume3",
         .level = "raid5+spare",
         .type = 1,
         .stored = "/volume3",
         .levelBit = 4},
        {.reference = "@unused",
         .level = "raid10",
         .type = 16,
         .stored = "@unused",
         .levelBit = 16},
        {.reference = "@ssd_cache", .level = "raid1", .type = 8, .stored = "", .levelBit = 2},
        {.reference = "@ssd_cache:uuid-of-md2",
         .level = "raid0",
         .type = 8,
         .stored = "uuid-of-md2",
         .levelBit = 1},
        {.reference = "iqn.2000-01.com.example:lun",
         .level = "linear",
         .type = 2,
         .stored = "iqn.2000-01.com.example:lun",
         .levelBit = 32},
        {.reference = "@storage_pool",
         .level = "raid6",
         .type = 4,
         .stored = "@storage_pool",
         .levelBit = 8},
        {.reference = "/volume4", .level = "jbod", .type = 1, .stored = "/volume4"},
    };
    std::string body;
    // Every row uses the same device path on purpose or not, the reader keeps them all: seven
    // elements must give seven records, with no merging of equal paths.
    for (const auto &row : rows)
        body += std::string("<space path=\"/dev/md9\" reference=\"") + row.reference +
                "\"><device><raid path=\"/dev/md9\" uuid=\"u\" level=\"" + row.level +
                "\"/></device></space>\n";
    WriteSpaceMap(Spaces(body));
    LogCapture log;
    SPACE_INFO *list = nullptr;
    ASSERT_EQ(DRAVSpaceMapFileParse(kMap.c_str(), &list), 7);
    const SPACE_INFO *s = list;
    // The list is walked in step with the table, which works only because the reader keeps the
    // order of the document.
    for (const auto &row : rows) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->type, row.type) << row.reference;
        EXPECT_STREQ(s->szReference, row.stored) << row.reference;
        ASSERT_EQ(ArrayCount(s), 1) << row.reference;
        EXPECT_EQ(s->pRaidList->info->level, row.levelBit) << row.reference;
        s = s->pNext;
    }
    // An unknown level is reported and stored as 0, but neither the array nor the space is dropped
    // for it.
    EXPECT_TRUE(log.Has(".*bad parameters: raid_level='jbod'"));
    DRAVSpaceInfoListFree(list);
}

// A missing map counts as no spaces and gives 0, while a null path, a name with another ending or
// unreadable content gives -1. Callers must keep these two outcomes apart.
TEST(SpaceMap, BadFilesAndBadElements) {
    SPACE_INFO *list = nullptr;
    EXPECT_EQ(DRAVSpaceMapFileParse(kMap.c_str(), &list), 0);  // no file
    EXPECT_EQ(DRAVSpaceMapFileParse("/tmp/space/space_mapping.txt", &list), -1);
    EXPECT_EQ(DRAVSpaceMapFileParse(nullptr, &list), -1);
    // The rows cover a well-formed document with the wrong root, a document cut off inside a tag,
    // and an empty file. The empty file is a parse failure, unlike a file that does not exist.
    struct {
        const char *content, *logged;
    } const bad[] = {
        {"<?xml version=\"1.0\"?>\n<volumes></volumes>\n", ".*Bad root tag name volumes"},
        {"<spaces><space path=\"/dev/md2\"", ".*Failed to parse /tmp/space/space_mapping.xml"},
        {"", ".*Failed to parse /tmp/space/space_mapping.xml"},
    };
    for (const auto &row : bad) {
        // The capture is created anew for each row because the last two rows expect the same
        // message, and one left over from the row before would hide a missing one.
        LogCapture log;
        WriteSpaceMap(row.content);
        EXPECT_EQ(DRAVSpaceMapFileParse(kMap.c_str(), &list), -1) << row.content;
        EXPECT_TRUE(log.Has(row.logged)) << row.content;
        EXPECT_EQ(list, nullptr);
    }
    // An array or a group with an attribute of its own is dropped, the space stays.
    LogCapture log;
    WriteSpaceMap(
        Spaces("<space path=\"/dev/md2\" reference=\"/volume1\"><device>"
               "<raid path=\"/dev/md2\" color=\"red\"/></device></space>"
               "<space path=\"/dev/vg2\" reference=\"@storage_pool\"><device>"
               "<lvm path=\"/dev/vg2\" owner=\"x\"/></device><reference><volumes>"
               "<volume path=\"/volume2\" dev_path=\"/dev/vg2/volume_1\"/>"
               "</volumes></reference></space>"));
    ASSERT_EQ(DRAVSpaceMapFileParse(kMap.c_str(), &list), 2);
    EXPECT_EQ(list->pRaidList, nullptr);
    EXPECT_EQ(list->pNext->pVg, nullptr);
    EXPECT_TRUE(log.Has(".*Unknown attr: 'color'"));
    EXPECT_TRUE(log.Has(".*Unknown attr: 'owner'"));
    // In the text the reference does come after the device. The message still appears because the
    // group was dropped for its unknown attribute, so the reader has no group to hang volume_1 on
    // when it reaches the reference.
    EXPECT_TRUE(log.Has(".*<reference> SHOULD not be in front of <devices>"));
    DRAVSpaceInfoListFree(list);
}

// The name of a build file carries the builder's process id and a file number. The test uses its
// own id, so its files belong to a process that is certain to be running while they are read.
TEST(SpaceBuild, FilesOfLiveBuildersOnly) {
    const int me = getpid();
    WriteBuildFile(me, 1,
                   "pid=" + std::to_string(me) +
                       "\npath=/volume2\nspace_type=1\ndevice_type=2\nstep=1\nbuild_task=2\n"
                       "is_add_spare=1\npool_path=/dev/vg2\nbuilding_devices=sda,,sdb\n"
                       "disks=/dev/sda5,/dev/sdb5,/dev/sdc5\nraid_level=4\n"
                       "reuse_space_id=reuse_2\ntarget_space_path=/dev/md3\nother=1\n");
    // One known key is enough for a file to be accepted, so this one yields a record although it
    // names no path.
    WriteBuildFile(me, 2, "step=4\n");
    // A builder that is gone (no such process in the sandbox) left its file.
    WriteBuildFile(999999, 1, "step=1\n");
    // The name lacks the process id and number, so the file is neither read as a build nor removed
    // as a leftover.
    WriteFile("/tmp/space/space_building_x", "step=1\n");
    SPACE_BUILD *list = nullptr;
    // Success is 0 here whatever the number of records, unlike the map reader, so the test counts
    // the list itself.
    ASSERT_EQ(DRAVSpaceBuildFileGet(&list), 0);
    EXPECT_FALSE(Exists("/tmp/space/space_building_999999_1"));
    EXPECT_TRUE(Exists("/tmp/space/space_building_x"));
    int count = 0;
    for (const SPACE_BUILD *b = list; b != nullptr; b = b->pNext) ++count;
    ASSERT_EQ(count, 2);
    // The order of the two records is not assumed. With exactly two in the list, the second must
    // be file 1 if the first is not.
    const SPACE_BUILD *b = list->fileNumber == 1 ? list : list->pNext;
    EXPECT_EQ(b->pid, me);
    EXPECT_STREQ(b->szPath, "/volume2");
    EXPECT_EQ(b->spaceType, 1);
    EXPECT_EQ(b->deviceType, 2);
    EXPECT_EQ(b->step, 1);
    EXPECT_EQ(b->buildTask, 2);
    EXPECT_EQ(b->isAddSpare, 1);
    EXPECT_STREQ(b->szPoolPath, "/dev/vg2");
    EXPECT_EQ(b->raidLevel, 4);
    EXPECT_STREQ(b->szReuseSpaceId, "reuse_2");
    EXPECT_STREQ(b->szTargetSpacePath, "/dev/md3");
    // The written value was sda,,sdb: the empty piece between the commas is skipped, which leaves
    // two devices and puts sdb at index 1.
    ASSERT_EQ(b->pBuildingDevices->nItem, 2);
    EXPECT_STREQ(QLIBCSzListGet(b->pBuildingDevices, 1), "sdb");
    ASSERT_EQ(b->pDisks->nItem, 3);
    EXPECT_STREQ(QLIBCSzListGet(b->pDisks, 2), "/dev/sdc5");
    // The list must come in empty.
    EXPECT_EQ(DRAVSpaceBuildFileGet(&list), -1);
    DRAVSpaceBuildListFree(list);
}

// A single file without any known key fails the whole reading. The good file 1 does not survive it
// either: the list stays null, so a caller never gets a partial result.
TEST(SpaceBuild, FileWithoutKnownKeysFailsTheReading) {
    WriteBuildFile(getpid(), 1, "step=1\n");
    WriteBuildFile(getpid(), 2, "color=red\n");
    SPACE_BUILD *list = nullptr;
    EXPECT_EQ(DRAVSpaceBuildFileGet(&list), -1);
    EXPECT_EQ(list, nullptr);
    // Without the folder there is nothing being built.
    ASSERT_EQ(system("rm -rf /tmp/space"), 0);
    EXPECT_EQ(DRAVSpaceBuildFileGet(&list), 0);
    EXPECT_EQ(list, nullptr);
}

// A filter with nothing set asks for all spaces, whereas a null filter is an error. An absent map
// is an empty answer, but a map with a wrong root makes the enumeration fail.
TEST(SpaceEnum, NothingWithoutMapAndBuildFiles) {
    SPACE_INFO *list = nullptr;
    SPACE_FILTER all = {};
    EXPECT_EQ(DRAVSpaceInfoEnum(&all, &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(DRAVSpaceInfoEnum(nullptr, &list), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    WriteSpaceMap("<nospaces/>");
    EXPECT_EQ(DRAVSpaceInfoEnum(&all, &list), -1);
}

TEST(SpaceEnum, PoolLogicalVolumesByTypeMask) {
    InternalDisks();
    WriteSpaceMap(Spaces(kPool));
    MdArray md2 = Mirror(2, {"sda3", "sdb3"});
    // The map describes this array as raid5, so the level reported by the kernel side is set to 5
    // to agree with it.
    md2.kernelLevel = 5;
    WriteMdArray(md2);
    // The sizes of the logical volumes come from their mapper devices, not from the map. The two
    // sizes differ so that a mix-up would show: 3 << 20 must come back for volume_1.
    testsupport::AddBlockDevice("/dev/mapper/vg1-volume_1", 3 << 20);
    testsupport::AddBlockDevice("/dev/mapper/vg1-iscsi_0", 1 << 20);

    SPACE_INFO *list = nullptr;
    // Mask 1 picks volumes only. The record is the logical volume itself, with the group's device
    // /dev/vg1 as its device path, although the map names only the pool as a space.
    ASSERT_EQ(DRAVSpaceInfoEnumByType(1, &list), 1);
    EXPECT_STREQ(list->szPath, "/dev/vg1/volume_1");
    EXPECT_STREQ(list->szDevPath, "/dev/vg1");
    EXPECT_STREQ(list->szReference, "/volume1");
    EXPECT_EQ(list->type, 1u);
    EXPECT_EQ(list->size, 3u << 20);
    EXPECT_EQ(list->layoutKind, 2u);
    EXPECT_EQ(list->containerKind, 2u);
    EXPECT_EQ(list->status, 1u);
    // A step of -1 means that nothing is being built, synchronised or copied on the space.
    EXPECT_EQ(list->buildStep, -1);
    ASSERT_NE(list->pVg, nullptr);
    EXPECT_EQ(ArrayCount(list), 1);
    DRAVSpaceInfoListFree(list);

    list = nullptr;
    // Mask 7 is 1 + 2 + 4: volumes, LUNs and pools. The logical volumes are listed before the pool
    // they belong to.
    ASSERT_EQ(DRAVSpaceInfoEnumByType(7, &list), 3);
    EXPECT_EQ(Paths(list),
              (std::vector<std::string>{"/dev/vg1/volume_1", "/dev/vg1/iscsi_0", "/dev/vg1"}));
    const SPACE_INFO *pool = list->pNext->pNext;
    EXPECT_EQ(pool->type, 4u);
    EXPECT_STREQ(pool->szReference, "/dev/vg1");  // "@storage_pool" gives way to the device
    // The pool's size is the total_size of the group in the map, while its logical volumes are
    // measured by their block devices.
    EXPECT_EQ(pool->size, 4096000u);
    // The three share the group and the arrays: freeing them once each is right.
    EXPECT_EQ(list->pVg, pool->pVg);
    EXPECT_EQ(list->pRaidList, pool->pRaidList);
    DRAVSpaceInfoListFree(list);

    // A device path that differs from the identity path finds the pool's volumes.
    SPACE_FILTER byDev = {};
    byDev.szDevPath = "/dev/vg1";
    list = nullptr;
    ASSERT_EQ(DRAVSpaceInfoEnum(&byDev, &list), 2);
    // The pool is not among the results, even though its own path is the one asked for. It has to
    // be looked up by szPath.
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"/dev/vg1/volume_1", "/dev/vg1/iscsi_0"}));
    DRAVSpaceInfoListFree(list);
}

// The map names a pool on md2 and a volume on md3, but only md3 is given a running array. The pool
// disappears together with both of its logical volumes, without failing the call.
TEST(SpaceEnum, PoolWithoutRunningArraysIsLeftOut) {
    WriteSpaceMap(Spaces(kPool + VolumeOnMd(3, "/volume2")));
    WriteMdArray(Mirror(3, {"sdc3", "sdd3"}));
    SPACE_INFO *list = nullptr;
    SPACE_FILTER all = {};
    ASSERT_EQ(DRAVSpaceInfoEnum(&all, &list), 1);
    EXPECT_STREQ(list->szPath, "/dev/md3");
    EXPECT_EQ(list->size, 3u << 20);  // the size of the array's device
    DRAVSpaceInfoListFree(list);
}

TEST(SpaceEnum, ArrayStatesGiveStatusAndProgress) {
    InternalDisks();
    WriteSpaceMap(Spaces(VolumeOnMd(2, "/volume1") + VolumeOnMd(3, "/volume2") +
                         VolumeOnMd(4, "/volume3") + VolumeOnMd(5, "/volume4", "raid0")));
    MdArray resync = Mirror(2, {"sda3", "sdb3"});
    // The second and third values come back as the progress, 30 of 100, and the space takes status
    // 2 with step 12.
    resync.sync[0] = 1, resync.sync[1] = 30, resync.sync[2] = 100;
    WriteMdArray(resync);
    MdArray degraded = Mirror(3, {"sdc3", "sdd3"});
    // One faulty member of a mirror sets flag 2 and leaves the status at 1, so the space still
    // counts as available.
    degraded.members[1].state = "faulty";
    WriteMdArray(degraded);
    MdArray crashed = Mirror(4, {"sda4", "sdb4"});
    // A member in the error state sets flag 1 instead, and that makes the space unavailable. The
    // status is 1 here as well, so the status alone does not tell whether a space can be used.
    crashed.members[0].state = "error";
    WriteMdArray(crashed);
    MdArray copy = Mirror(5, {"sdc5"});
    copy.kernelLevel = 0;
    WriteMdArray(copy);
    // The progress file is found by device name and process id. Its byte counts are reported in
    // units of 1048576, so 1048576/4194304 becomes 1 of 4.
    WriteFile("/tmp/dravdd.md5." + std::to_string(getpid()), "1048576/4194304\n");

    SPACE_INFO *list = nullptr;
    SPACE_FILTER all = {};
    ASSERT_EQ(DRAVSpaceInfoEnum(&all, &list), 4);
    // The defaults stand for a space at rest, so the expected rows below spell out just what
    // differs. Comparing whole rows also catches a flag or progress value that should have stayed
    // zero.
    struct Row {
        unsigned status, flags = 0;
        int step;
        uint64_t done = 0, total = 0;
        int unavailable = 0;
        bool operator==(const Row &) const = default;
    };
    std::vector<Row> got;
    for (const SPACE_INFO *s = list; s != nullptr; s = s->pNext)
        got.push_back({s->status, s->statusFlags, s->buildStep, s->progressDone, s->progressTotal,
                       DRAVSpaceIsUnavailable(s)});
    EXPECT_EQ(got, (std::vector<Row>{{.status = 2, .step = 12, .done = 30, .total = 100},
                                     {.status = 1, .flags = 2, .step = -1},
                                     {.status = 1, .flags = 1, .step = -1, .unavailable = 1},
                                     {.status = 2, .step = 14, .done = 1, .total = 4}}));
    DRAVSpaceInfoListFree(list);
}

// Three build files meet two mapped spaces: one file matches a mapped volume by its reference, one
// adds a space the map does not hold, and one is left out because of its step.
TEST(SpaceEnum, SpacesBeingBuilt) {
    InternalDisks();
    const int me = getpid();
    const std::string pid = std::to_string(me);
    // A mapped space without a path is no device of the new volume below,
    // whose build file names no identity path either.
    WriteSpaceMap(Spaces(VolumeOnMd(2, "/volume1") + "<space reference=\"/volume5\"/>\n"));
    WriteMdArray(Mirror(2, {"sda3", "sdb3"}));
    // The mapped volume is being expanded, with a dd run on sda.
    WriteBuildFile(me, 1,
                   "pid=" + pid +
                       "\npath=/volume1\nspace_type=1\ndevice_type=2\n"
                       "step=3\nbuild_task=2\nbuilding_devices=sda\n");
    // The name part sda must equal the entry in building_devices above, as this is how the copy is
    // tied to the volume. The counts 2097152/8388608 come back as 2 of 8.
    WriteFile("/tmp/dravdd.sda." + pid, "2097152/8388608\n");
    // A new volume on a new array, not mapped yet, in step 1.
    WriteBuildFile(me, 2,
                   "pid=" + pid +
                       "\npath=/volume2\nspace_type=1\ndevice_type=2\n"
                       "step=1\nbuild_task=8\ndisks=/dev/sdc3,/dev/sdd3,/dev/sde3\n"
                       "is_add_spare=1\nraid_level=4\nbuilding_devices=/dev/md3\n");
    // One in step 4 that the map does not hold yet is not shown.
    WriteBuildFile(me, 3, "pid=" + pid + "\npath=/volume3\nspace_type=1\nstep=4\n");

    SPACE_INFO *list = nullptr;
    SPACE_FILTER all = {};
    ASSERT_EQ(DRAVSpaceInfoEnum(&all, &list), 3);
    // Mapped spaces come first in map order, and the space known only from its build file is added
    // at the end.
    const SPACE_INFO *mapped = list, *added = list->pNext->pNext;
    EXPECT_STREQ(list->pNext->szReference, "/volume5");
    EXPECT_EQ(list->pNext->status, 1u);
    EXPECT_STREQ(mapped->szReference, "/volume1");
    // The build overrides what the healthy array would give: status 3 with flag 8, the step and
    // process id of the build file, and an unavailable space while it lasts.
    EXPECT_EQ(mapped->status, 3u);
    EXPECT_EQ(mapped->statusFlags, 8u);
    EXPECT_EQ(mapped->buildStep, 3);
    EXPECT_EQ(mapped->buildPid, me);
    EXPECT_EQ(mapped->progressDone, 2u);
    EXPECT_EQ(mapped->progressTotal, 8u);
    EXPECT_EQ(DRAVSpaceIsUnavailable(mapped), 1);

    EXPECT_STREQ(added->szReference, "/volume2");
    EXPECT_EQ(added->status, 3u);
    EXPECT_EQ(added->buildStep, 1);
    EXPECT_EQ(added->progressDone, 1u);
    // The total can be 0 while the done count is not, so code that turns the progress into a
    // percentage must check the total before dividing.
    EXPECT_EQ(added->progressTotal, 0u);
    ASSERT_EQ(ArrayCount(added), 1);
    // No running array was written for /dev/md3, so this description is made from the build file
    // alone. It lists three disks and asks for a spare, so two are counted as array disks and the
    // last one, sde3, gets the spare's state 16.
    const RAID_INFO *r = added->pRaidList->info;
    EXPECT_EQ(r->level, 4);
    EXPECT_EQ(r->raidDisks, 2);
    std::vector<std::pair<std::string, int>> members;
    for (const RAID_DISK *d = r->disks; d != nullptr; d = d->next)
        members.push_back({d->path, d->state});
    EXPECT_EQ(members, (std::vector<std::pair<std::string, int>>{
                           {"/dev/sdc3", 1}, {"/dev/sdd3", 1}, {"/dev/sde3", 16}}));
    DRAVSpaceInfoListFree(list);

    // The status filter sees the taken status.
    int building = 3;
    SPACE_FILTER byStatus = {};
    byStatus.pStatus = &building;
    list = nullptr;
    EXPECT_EQ(DRAVSpaceInfoEnum(&byStatus, &list), 2);
    DRAVSpaceInfoListFree(list);
}

// A space can be asked for by the device of a layer stacked on it as well as by its own device,
// and the answer is the same single record.
TEST(SpaceEnum, FoundByTheDeviceOfItsTopLayer) {
    WriteSpaceMap(Spaces(VolumeOnMd(2, "/volume1") + VolumeOnMd(3, "/volume2")));
    WriteMdArray(Mirror(2, {"sda3", "sdb3"}));
    WriteMdArray(Mirror(3, {"sdc3", "sdd3"}));
    WriteFile("/tmp/vspace_layer.status",
              "uuid-md3=\"SPACE:/dev/md3,HA:/dev/drbd3,SNAPSHOT_ORG:/dev/mapper/origin3,"
              "FCACHE:/dev/mapper/cache3,REFERENCE:/volume2\"\n");
    // The three paths are the cache on top, a layer in between and the array at the bottom. The
    // reported virtual device is cache3 in each case: it depends on the stack and not on the path
    // that was asked for.
    for (const char *path : {"/dev/mapper/cache3", "/dev/drbd3", "/dev/md3"}) {
        SPACE_INFO *list = nullptr;
        ASSERT_EQ(DRAVSpaceInfoGet(path, &list), 1) << path;
        EXPECT_STREQ(list->szPath, "/dev/md3") << path;
        EXPECT_EQ(list->pNext, nullptr);
        EXPECT_STREQ(list->szVSpaceDev, "/dev/mapper/cache3");
        EXPECT_STREQ(list->szSnapOrgDev, "/dev/mapper/origin3");
        DRAVSpaceInfoListFree(list);
    }
    SPACE_INFO *list = nullptr;
    ASSERT_EQ(DRAVSpaceInfoGet("/dev/md2", &list), 1);
    // The status file has no line for md2, so the field is an empty string. The space is found all
    // the same.
    EXPECT_STREQ(list->szVSpaceDev, "");
    DRAVSpaceInfoListFree(list);
    list = nullptr;
    // An unknown device is no error but a count of 0 with the list left null.
    EXPECT_EQ(DRAVSpaceInfoGet("/dev/md7", &list), 0);
    EXPECT_EQ(list, nullptr);
}

TEST(SpaceFilter, Criteria) {
    InternalDisks();
    // The two records are built by hand to differ in every tested field: one is a volume in a
    // group on an array, the other an unused partition with neither group nor array.
    SPACE_INFO *lv = DRAVSpaceInfoAlloc(), *md = DRAVSpaceInfoAlloc();
    strcpy(lv->szPath, "/dev/vg1/volume_1");
    strcpy(lv->szDevPath, "/dev/vg1");
    strcpy(lv->szReference, "/volume1");
    lv->type = 1;
    lv->layoutKind = 2;
    lv->status = 2;
    lv->pVg = DRAVLvmVgInfoAlloc();
    strcpy(lv->pVg->path, "/dev/vg1");
    strcpy(lv->pVg->uuid, "vg-uuid");
    RAID_INFO *r = DRAVRaidInfoAlloc();
    strcpy(r->path, "/dev/md2");
    RAID_DISK *d = DRAVRaidDiskListAlloc();
    strcpy(d->path, "/dev/sdb3");
    DRAVRaidDiskListPush(&r->disks, d);
    // The list keeps r itself and not a copy: the UUID written through r further down is later
    // read back through lv. The record therefore owns the array, and r must not be freed
    // separately.
    ASSERT_EQ(DRAVRaidListPush(&lv->pRaidList, r), 0);
    strcpy(md->szPath, "/dev/sdc3");
    strcpy(md->szDevPath, "/dev/sdc3");
    md->type = 16;
    md->layoutKind = 3;
    md->status = 1;
    // The filters point at these values, so they must live as long as the filters do. 17 is 1 +
    // 16, volumes and unused partitions, which covers both records.
    int one = 1, two = 2, pools = 4, volumesAndUnused = 17;
    // The setter is a plain function pointer, which only a lambda without captures converts to.
    // That is why the integers are passed in as arguments instead of being captured.
    struct Row {
        const char *what;
        void (*set)(SPACE_FILTER &, int *, int *, int *, int *);
        int lv, md;
    };
    using F = SPACE_FILTER &;
    // Disks are compared without their partition number: /dev/sdb5 finds the record whose array
    // has /dev/sdb3. A device path equal to the record's own path does not match. All given
    // conditions must hold, so in the last row the partition passes the mask but fails on the
    // array.
    const Row rows[] = {
        {"none", [](F, int *, int *, int *, int *) {}, 1, 1},
        {"reference", [](F f, int *, int *, int *, int *) { f.szReference = "/volume1"; }, 1, 0},
        {"path", [](F f, int *, int *, int *, int *) { f.szPath = "/dev/sdc3"; }, 0, 1},
        {"member disk", [](F f, int *, int *, int *, int *) { f.szDiskPath = "/dev/sdb5"; }, 1, 0},
        {"partition disk", [](F f, int *, int *, int *, int *) { f.szDiskPath = "/dev/sdc1"; }, 0,
         1},
        {"vg path", [](F f, int *, int *, int *, int *) { f.szVgPath = "/dev/vg1"; }, 1, 0},
        {"vg uuid", [](F f, int *, int *, int *, int *) { f.szVgUuid = "vg-uuid"; }, 1, 0},
        {"other vg uuid", [](F f, int *, int *, int *, int *) { f.szVgUuid = "other"; }, 0, 0},
        {"raid", [](F f, int *, int *, int *, int *) { f.szRaidPath = "/dev/md2"; }, 1, 0},
        {"dev path", [](F f, int *, int *, int *, int *) { f.szDevPath = "/dev/vg1"; }, 1, 0},
        {"dev path = path", [](F f, int *, int *, int *, int *) { f.szDevPath = "/dev/sdc3"; }, 0,
         0},
        {"status 1", [](F f, int *one, int *, int *, int *) { f.pStatus = one; }, 0, 1},
        {"status 2", [](F f, int *, int *two, int *, int *) { f.pStatus = two; }, 1, 0},
        {"pools", [](F f, int *, int *, int *pools, int *) { f.pTypeMask = pools; }, 0, 0},
        {"raid and mask",
         [](F f, int *, int *, int *, int *mask) {
             f.szRaidPath = "/dev/md2";
             f.pTypeMask = mask;
         },
         1, 0},
    };
    for (const Row &row : rows) {
        // Starting from an empty filter keeps a condition of one row from leaking into the next.
        SPACE_FILTER f = {};
        row.set(f, &one, &two, &pools, &volumesAndUnused);
        EXPECT_EQ(DRAVSpaceFilterMatch(&f, lv), row.lv) << row.what;
        EXPECT_EQ(DRAVSpaceFilterMatch(&f, md), row.md) << row.what;
    }
    // The records are linked only now, since the matches above look at one record at a time. The
    // link also lets the single free at the end release both.
    lv->pNext = md;
    SPACE_FILTER unused = {};
    unused.pTypeMask = &volumesAndUnused;
    unused.szPath = "/dev/sdc3";
    SPACE_INFO *found = nullptr;
    // The volume passes the mask but not the path, so the search has to go on to the second
    // record.
    EXPECT_EQ(DRAVSpaceInfoSearch(lv, &unused, &found), 1);
    EXPECT_EQ(found, md);
    EXPECT_EQ(DRAVSpaceInfoSearch(lv, nullptr, &found), -1);
    // A record of no known type never matches.
    LogCapture log;
    // 3 has two type bits set and so is not a type of its own. The empty filter, which matched
    // this record in the table above, now rejects it.
    md->type = 3;
    SPACE_FILTER none = {};
    EXPECT_EQ(DRAVSpaceFilterMatch(&none, md), 0);
    EXPECT_TRUE(log.Has(".*bad space type: 3"));
    // The UUID: the partition path, the array's, the group's.
    md->type = 16;
    // The returned string belongs to the caller, who must free it. For this partition it is simply
    // the device path.
    char *uuid = DRAVSpaceUUIDGet(md);
    EXPECT_STREQ(uuid, "/dev/sdc3");
    free(uuid);
    strcpy(r->uuid, "md2-uuid");
    lv->type = 4;
    strcpy(lv->szPath, "/dev/vg1");
    uuid = DRAVSpaceUUIDGet(lv);
    EXPECT_STREQ(uuid, "vg-uuid");
    free(uuid);
    // Only the type changes here, and the answer moves from the group's UUID to the array's,
    // although the record still has its group. The type, not the presence of a group, selects the
    // source.
    lv->type = 2;
    uuid = DRAVSpaceUUIDGet(lv);
    EXPECT_STREQ(uuid, "md2-uuid");
    free(uuid);
    EXPECT_EQ(DRAVSpaceIsUnavailable(nullptr), 1);
    EXPECT_EQ(DRAVSpaceUUIDGet(nullptr), nullptr);
    DRAVSpaceInfoListFree(lv);
}

// The records make a round trip through the status file: built in memory, dumped, then read back
// with and without a filter. A missing file counts as empty, and a null filter means all records
// here.
TEST(SpaceMeta, StatusFileWrittenAndRead) {
    SPACE_META *list = nullptr;
    EXPECT_EQ(DRAVSpaceMetaEnum(nullptr, &list), 0);  // no file
    const char *rows[][3] = {{"/dev/md2", "reuse_1", "data"},
                             {"/dev/vg1/volume_1", "reuse_2", "photos \"2024\""}};
    for (const auto &row : rows) {
        SPACE_META *m = DRAVSpaceMetaAlloc();
        strcpy(m->szPath, row[0]);
        strcpy(m->szReuseSpaceId, row[1]);
        strcpy(m->szDesc, row[2]);
        // The pushed record becomes part of the list and is released with it, so the test does not
        // free it by itself.
        ASSERT_EQ(DRAVSpaceMetaPush(&list, m), 0);
    }
    testsupport::MakeDirs("/tmp/space");
    ASSERT_EQ(DRAVSpaceMetaDump2File(list), 0);
    // Quotes inside a description are written without escaping. The reader must therefore not end
    // the value at the first inner quote, which the second description checks after reading back.
    EXPECT_EQ(testsupport::ReadFile("/tmp/space/space_meta.status"),
              "[/dev/md2]\n\t desc=\"data\"\n\t reuse_space_id=\"reuse_1\"\n"
              "[/dev/vg1/volume_1]\n\t desc=\"photos \"2024\"\"\n\t reuse_space_id=\"reuse_2\"\n");
    DRAVSpaceMetaListFree(list);

    list = nullptr;
    EXPECT_EQ(DRAVSpaceMetaEnum(nullptr, &list), 2);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->szDesc, "data");
    EXPECT_STREQ(list->pNext->szDesc, "photos \"2024\"");
    SPACE_META_FILTER reuse2 = {nullptr, "reuse_2", nullptr};
    SPACE_META *found = nullptr;
    EXPECT_EQ(DRAVSpaceMetaSearch(&reuse2, list, &found), 1);
    EXPECT_STREQ(found->szPath, "/dev/vg1/volume_1");
    // Searching with a null filter finds nothing and sets an error code, whereas the enumeration
    // takes null as no restriction.
    EXPECT_EQ(DRAVSpaceMetaSearch(nullptr, list, &found), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    DRAVSpaceMetaListFree(list);

    list = nullptr;
    EXPECT_EQ(DRAVSpaceMetaEnum(&reuse2, &list), 1);
    EXPECT_STREQ(list->szPath, "/dev/vg1/volume_1");
    DRAVSpaceMetaListFree(list);
    list = nullptr;
    // This call gives 0 for success, not a count, and -1 with a null list for a path without a
    // record.
    EXPECT_EQ(DRAVSpaceMetaGet("/dev/md2", &list), 0);
    EXPECT_STREQ(list->szReuseSpaceId, "reuse_1");
    DRAVSpaceMetaListFree(list);
    list = nullptr;
    EXPECT_EQ(DRAVSpaceMetaGet("/dev/md9", &list), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x2200);
    EXPECT_EQ(list, nullptr);
}

TEST(VirtualSpaceLayer, EntriesAndLookups) {
    QLIBSZHASH *hash = QLIBCSzHashAlloc(512);
    VSPACE_LAYER_ENTRY *items = nullptr;
    LogCapture log;
    // The text has an empty piece and one without a colon. The latter is logged, but the call
    // still returns 0, with two entries in the hash and two in the list.
    ASSERT_EQ(DRAVVirtualSpaceLayerEntryParse("SPACE:/dev/md2,,HA:/dev/drbd0,broken,FCACHE:x",
                                              &hash, &items),
              0);
    EXPECT_TRUE(log.Has(".*bad entry \\[broken\\]"));
    EXPECT_EQ(hash->nItem, 2);
    EXPECT_STREQ(QLIBCSzHashGetValue(hash, "HA"), "/dev/drbd0");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->type, -1);
    ASSERT_NE(items->pNext, nullptr);
    EXPECT_EQ(items->pNext->type, 4);
    EXPECT_EQ(items->pNext->pNext, nullptr);
    // The function takes the address of the list head so that it can set it to null, which keeps a
    // freed list from being used again.
    DRAVVirtualSpaceLayerListFree(&items);
    EXPECT_EQ(items, nullptr);
    QLIBSZHASH *none = nullptr;
    // With neither a hash nor a list to fill, the call fails. Leaving out just the list is
    // accepted, as the lookups below show.
    EXPECT_EQ(DRAVVirtualSpaceLayerEntryParse("SPACE:x", &none, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);

    WriteFile("/tmp/vspace_layer.status",
              "k1=\"SPACE:/dev/vg1/volume_1,SNAPSHOT_ORG:/dev/mapper/org1,REFERENCE:/volume1\"\n"
              "k2=\"SPACE:/dev/md3,HA:/dev/drbd3,REFERENCE:/volume2\"\n");
    // The hash is reused between lookups, and emptying it keeps values of an earlier line from
    // being mistaken for results of the next one.
    QLIBCSzHashRemoveAll(hash);
    // The first field selects a line by its key, the second by the path in its SPACE entry.
    const VSPACE_LAYER_KEY byPath = {nullptr, "/dev/md3"}, byKey = {"k1", nullptr},
                           absent = {"k9", nullptr};
    ASSERT_EQ(DRAVVirtualSpaceLayerGet("/tmp/vspace_layer.status", &byPath, &hash, nullptr), 0);
    // A lookup by path also reports the key of the line it found, here k2, under the name UUID.
    EXPECT_STREQ(QLIBCSzHashGetValue(hash, "UUID"), "k2");
    EXPECT_STREQ(QLIBCSzHashGetValue(hash, "HA"), "/dev/drbd3");
    QLIBCSzHashRemoveAll(hash);
    ASSERT_EQ(DRAVVirtualSpaceLayerGet("/tmp/vspace_layer.status", &byKey, &hash, nullptr), 0);
    EXPECT_STREQ(QLIBCSzHashGetValue(hash, "SNAPSHOT_ORG"), "/dev/mapper/org1");
    // A lookup by key adds no UUID entry, since the caller already has the key. Asking the hash
    // for the absent name gives an empty string rather than null.
    EXPECT_STREQ(QLIBCSzHashGetValue(hash, "UUID"), "");
    EXPECT_EQ(DRAVVirtualSpaceLayerGet("/tmp/vspace_layer.status", &absent, &hash, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x2000);
    QLIBCSzHashFree(hash);

    char space[128];
    // This goes the other way: from the device of a layer to the SPACE entry on the same line.
    ASSERT_EQ(DRAVVirtualSpaceLayerSpacePathGet("/dev/mapper/org1", space, sizeof(space)), 0);
    EXPECT_STREQ(space, "/dev/vg1/volume_1");
    EXPECT_EQ(DRAVVirtualSpaceLayerSpacePathGet("/dev/sdz", space, sizeof(space)), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0600);
    // The path /dev/vg1/volume_1 needs 18 bytes with its terminator, so a size of 4 is refused
    // with an error instead of giving a shortened path.
    EXPECT_EQ(DRAVVirtualSpaceLayerSpacePathGet("/dev/mapper/org1", space, 4), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0100);
    unlink("/tmp/vspace_layer.status");
    // A missing status file is a failure here, with an error code different from that of an
    // unknown device.
    EXPECT_EQ(DRAVVirtualSpaceLayerSpacePathGet("/dev/mapper/org1", space, sizeof(space)), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x8100);
}
