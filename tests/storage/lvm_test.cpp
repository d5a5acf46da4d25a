// LVM: the records, the readers of what the LVM tools print (stand-ins that
// answer from files under /tmp/lvm) and the operations, which run the tools
// without a shell.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drav_storage.h"
#include "support/appliance.h"
#include "support/containers.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/planted.h"

using testsupport::Appliance;
using testsupport::Items;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// Stand-ins that print raw files, so that the readers can be fed lines the
// tools would never print (support/lvm_tools.h keeps a well-formed state):
// vgs answers the group list, a group's PV names ("pvs.<group>") and its
// volumes ("lvs.<group>"); pvs the PV list ("pvs") or the volume map ("map");
// pvremove takes its volume out of the PV list.
void InstallRawLvmTools(Appliance &appliance) {
    testsupport::MakeDirs("/tmp/lvm");
    appliance
        .StandIn("/sbin/vgs",
                 "for last; do :; done\n"
                 "if [ \"$3\" = pv_name ]; then cat \"/tmp/lvm/pvs.${last##*/}\" 2>/dev/null; exit "
                 "0; fi\n"
                 "if [ \"$3\" = lv_name,lv_uuid,lv_size ]; then cat \"/tmp/lvm/lvs.${last##*/}\" "
                 "2>/dev/null; exit 0; fi\n"
                 "cat /tmp/lvm/vgs 2>/dev/null")
        .StandIn(
            "/sbin/pvs",
            "if [ \"$2\" = pv_name,vg_name,lv_name,origin ]; then cat /tmp/lvm/map; exit 0; fi\n"
            "cat /tmp/lvm/pvs 2>/dev/null")
        .StandIn(
            "/sbin/pvremove",
            "for d; do :; done\n"
            "[ -f /tmp/lvm/pvs ] || exit 0\n"
            "[ -f /tmp/lvm/sticky ] && exit 5\n"
            "grep -v \"^  $d|\" /tmp/lvm/pvs > /tmp/lvm/pvs.new; mv /tmp/lvm/pvs.new /tmp/lvm/pvs")
        .StandIn("/sbin/lvm")
        .StandIn("/sbin/vgremove")
        .StandIn("/sbin/lvremove")
        .StandIn("/sbin/dmsetup");
}

Appliance RaidModel() {
    Appliance appliance;
    testsupport::InstallGetKeyValue();
    appliance.Defaults({{"supportraid", "yes"},
                        {"internalportcfg", "0xF"},
                        {"esataportcfg", "0x10"},
                        {"usbportcfg", "0x0"}});
    InstallRawLvmTools(appliance);
    return appliance;
}

// The calls of one program, without the program itself.
Calls ArgsOf(const std::string &program) {
    Calls out;
    for (auto &call : testsupport::CallsOf(program)) out.emplace_back(call.begin() + 1, call.end());
    return out;
}

}  // namespace

TEST(LvmVgSb, EnumeratesGroupsWithTheirPvsAndLvs) {
    (void)RaidModel();
    // vg1 and vg2 are well formed. The middle line has two fields instead of five, so it is logged
    // and left out, and the count below is 2 rather than an error.
    testsupport::WriteFile("/tmp/lvm/vgs",
                           "  vg1|uuid-1|3000B|1000B|4194304B\n"
                           "  broken|line\n"
                           "  vg2|uuid-2|500B|500B|4194304B\n");
    testsupport::WriteFile("/tmp/lvm/pvs.vg1", "  /dev/md2\n  /dev/md3\n");
    testsupport::WriteFile("/tmp/lvm/lvs.vg1",
                           "  volume_1|lv-uuid-1|1000\n  iscsi_0|lv-uuid-2|1000\n");
    testsupport::WriteFile("/tmp/lvm/pvs.vg2", "  /dev/md4\n");
    testsupport::WriteFile("/tmp/lvm/lvs.vg2", "  ||\n");  // a group without volumes

    testsupport::LogCapture log;
    LVM_VG_SB_LIST *pList = nullptr;
    ASSERT_EQ(DRAVLvmVgSbEnum(&pList), 2);
    EXPECT_TRUE(log.Has(".*Failed to get lv_name lv_uuid from '  broken\\|line'"));
    // Reverse order of the tool's output.
    ASSERT_NE(pList, nullptr);
    LVM_VG_SB *pVg2 = pList->sb;
    ASSERT_NE(pList->next, nullptr);
    LVM_VG_SB *pVg1 = pList->next->sb;
    EXPECT_EQ(pList->next->next, nullptr);
    EXPECT_STREQ(pVg1->name, "vg1");
    EXPECT_STREQ(pVg1->path, "/dev/vg1");
    EXPECT_STREQ(pVg1->uuid, "uuid-1");
    EXPECT_EQ(pVg1->size, 3000u);
    EXPECT_EQ(pVg1->free, 1000u);
    EXPECT_EQ(pVg1->extentSize, 4194304u);
    // Unlike the groups, the PVs and volumes of a group keep the order in which the tool printed
    // them.
    EXPECT_EQ(Items(pVg1->pvList), (std::vector<std::string>{"/dev/md2", "/dev/md3"}));
    ASSERT_NE(pVg1->lvList, nullptr);
    EXPECT_STREQ(pVg1->lvList->name, "volume_1");
    EXPECT_STREQ(pVg1->lvList->path, "/dev/vg1/volume_1");
    EXPECT_STREQ(pVg1->lvList->uuid, "lv-uuid-1");
    EXPECT_EQ(pVg1->lvList->size, 1000u);
    ASSERT_NE(pVg1->lvList->next, nullptr);
    EXPECT_STREQ(pVg1->lvList->next->path, "/dev/vg1/iscsi_0");
    EXPECT_EQ(pVg1->lvList->next->next, nullptr);
    EXPECT_STREQ(pVg2->name, "vg2");
    EXPECT_EQ(pVg2->lvList, nullptr);

    LVM_VG_SB *pFound = nullptr;
    // A key searches by group uuid or by PV path, with null for the part not used. "/dev/md" in
    // the last key is the beginning of every PV path here, so it would find something only if the
    // search compared less than the whole path.
    LVM_VG_SB_KEY byUuid = {"uuid-2", nullptr}, byPv = {nullptr, "/dev/md3"},
                  none = {"uuid-9", "/dev/md"};
    EXPECT_EQ(DRAVLvmVgSbListSearch(pList, &byUuid, &pFound), 1);
    EXPECT_EQ(pFound, pVg2);
    EXPECT_EQ(DRAVLvmVgSbListSearch(pList, &byPv, &pFound), 1);
    EXPECT_EQ(pFound, pVg1);
    EXPECT_EQ(DRAVLvmVgSbListSearch(pList, &none, &pFound), 0);
    // pFound still held vg1 from the search before, so a miss has to clear it.
    EXPECT_EQ(pFound, nullptr);
    EXPECT_EQ(DRAVLvmVgSbListSearch(pList, nullptr, &pFound), -1);
    DRAVLvmVgSbListFree(pList);

    // A group whose PV list stays empty fails everything.
    testsupport::WriteFile("/tmp/lvm/pvs.vg2", "");
    pList = nullptr;
    log.Clear();
    // vg1 is still complete, yet the caller gets no partial list: one group that cannot be read
    // turns the whole result into -1.
    EXPECT_EQ(DRAVLvmVgSbEnum(&pList), -1);
    EXPECT_EQ(pList, nullptr);
    EXPECT_TRUE(
        log.Has(".*Failed to get pv by doing '/sbin/vgs --noheading -o pv_name -- /dev/vg2 "
                "2>/dev/null'"));

    // No groups: the caller's list is left as it was.
    testsupport::WriteFile("/tmp/lvm/vgs", "");
    LVM_VG_SB_LIST marker{};
    // The address of a local object shows whether the enumeration wrote to the caller's pointer.
    LVM_VG_SB_LIST *pSame = &marker;
    EXPECT_EQ(DRAVLvmVgSbEnum(&pSame), 0);
    EXPECT_EQ(pSame, &marker);

    // The tool cannot be started.
    unlink("/sbin/vgs");
    log.Clear();
    // A tool that cannot run gives -1, while one that runs and prints nothing gives 0, so a caller
    // can tell a failure from an appliance without groups.
    EXPECT_EQ(DRAVLvmVgSbEnum(&pSame), -1);
    EXPECT_TRUE(
        log.Has(".*Failed to do '/sbin/vgs --noheading -o "
                "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size --separator \\| --unit b "
                "2>/dev/null'"));
}

TEST(LvmVgSb, ModelWithoutRaidHasNoGroups) {
    Appliance appliance;
    testsupport::InstallGetKeyValue();
    appliance.Defaults({{"supportraid", "no"}});
    InstallRawLvmTools(appliance);
    // This line would parse into a group, so the empty result comes from the model's setting and
    // not from missing data. The empty call list below shows that the tool is not even started.
    testsupport::WriteFile("/tmp/lvm/vgs", "  vg1|uuid-1|3000B|1000B|4194304B\n");
    LVM_VG_SB_LIST *pList = nullptr;
    EXPECT_EQ(DRAVLvmVgSbEnum(&pList), 0);
    EXPECT_EQ(pList, nullptr);
    EXPECT_TRUE(ArgsOf("/sbin/vgs").empty());
}

TEST(LvmPvSb, ParsesLinesNewestFirst) {
    // The rows include lines with fewer fields than the full four: what is missing stays empty or
    // 0 and the line still counts. A path is built for vg1 and vg6 but not for the group "data",
    // although its uuid is kept. Some rows end without a newline, which the parser must accept.
    struct {
        const char *line;
        const char *pvName, *vgPath, *vgUUID;
        int pvCount = 0;
    } const rows[] = {
        {.line = "  /dev/md2|vg1|uuid-1|2\n",
         .pvName = "/dev/md2",
         .vgPath = "/dev/vg1",
         .vgUUID = "uuid-1",
         .pvCount = 2},
        {.line = "  /dev/sdq1|data|uuid-x|1",
         .pvName = "/dev/sdq1",
         .vgPath = "",
         .vgUUID = "uuid-x",
         .pvCount = 1},
        {.line = "  /dev/md5|||0", .pvName = "/dev/md5", .vgPath = "", .vgUUID = ""},
        {.line = "  /dev/md6|vg6", .pvName = "/dev/md6", .vgPath = "/dev/vg6", .vgUUID = ""},
        {.line = "  /dev/md7", .pvName = "/dev/md7", .vgPath = "", .vgUUID = ""},
    };
    std::string all;
    for (const auto &row : rows) {
        LVM_PV_SB sb;
        memset(&sb, 0, sizeof(sb));
        ASSERT_EQ(DRAVLvmPvParseLine(row.line, &sb), 0) << row.line;
        EXPECT_STREQ(sb.pvName, row.pvName) << row.line;
        EXPECT_STREQ(sb.vgPath, row.vgPath) << row.line;
        EXPECT_STREQ(sb.vgUUID, row.vgUUID) << row.line;
        EXPECT_EQ(sb.pvCount, row.pvCount) << row.line;
        all += row.line;
        // Without the added newline the /dev/sdq1 row would run into the /dev/md5 row and the
        // enumeration would see fewer lines than there are rows.
        if (all.back() != '\n') all += '\n';
    }
    (void)RaidModel();
    testsupport::WriteFile("/tmp/lvm/pvs", all);
    LVM_PV_SB_LIST *pList = nullptr;
    ASSERT_EQ(DRAVLvmPvSbEnum(&pList), 5);
    std::vector<std::string> names;
    for (LVM_PV_SB_LIST *p = pList; p != nullptr; p = p->next) names.push_back(p->sb->pvName);
    EXPECT_EQ(names, (std::vector<std::string>{"/dev/md7", "/dev/md6", "/dev/md5", "/dev/sdq1",
                                               "/dev/md2"}));
    DRAVLvmPvSbListFree(pList);
}

TEST(LvmPath, ParsesGroupAndVolume) {
    // A group path needs digits after "/dev/vg": "/dev/vg12/volume_3" gives number 12, while
    // "/dev/vgx" and "/dev/md2" give -1. A path without a volume is valid and leaves lvName empty.
    struct {
        const char *path;
        int result = 0, number = 0;
        const char *vgPath, *vgName, *lvName;
    } const rows[] = {
        {.path = "/dev/vg2", .number = 2, .vgPath = "/dev/vg2", .vgName = "vg2", .lvName = ""},
        {.path = "/dev/vg2/lv", .number = 2, .vgPath = "/dev/vg2", .vgName = "vg2", .lvName = "lv"},
        {.path = "/dev/vg12/volume_3",
         .number = 12,
         .vgPath = "/dev/vg12",
         .vgName = "vg12",
         .lvName = "volume_3"},
        {.path = "/dev/md2", .result = -1, .vgPath = "", .vgName = "", .lvName = ""},
        {.path = "/dev/vgx", .result = -1, .vgPath = "", .vgName = "", .lvName = ""},
    };
    for (const auto &row : rows) {
        LVM_PATH p;
        memset(&p, 0, sizeof(p));
        ASSERT_EQ(DRAVLvmPathParse(row.path, &p), row.result) << row.path;
        if (row.result != 0) continue;
        EXPECT_EQ(p.number, row.number) << row.path;
        EXPECT_STREQ(p.vgPath, row.vgPath) << row.path;
        EXPECT_STREQ(p.vgName, row.vgName) << row.path;
        EXPECT_STREQ(p.lvName, row.lvName) << row.path;
    }
}

TEST(LvmRecords, ListsReferencesAndSpaceTypes) {
    LVM_LV_INFO *pList = nullptr;
    // The push appends, which gives "abc". When "b" is pushed its next points at "a", the head so
    // far; were the link kept, the list would run a, b, a without end.
    for (const char *name : {"a", "b", "c"}) {
        LVM_LV_INFO *pNode = DRAVLvmLvInfoAlloc();
        ASSERT_NE(pNode, nullptr);
        snprintf(pNode->name, sizeof(pNode->name), "%s", name);
        pNode->next = pList;  // a stale link the push must clear
        DRAVLvmLvInfoListPush(&pList, pNode);
    }
    LVM_LV_INFO *pCopy = DRAVLvmLvInfoListDup(pList);
    std::string order;
    for (LVM_LV_INFO *p = pCopy; p != nullptr; p = p->next) order += p->name;
    EXPECT_EQ(order, "abc");
    EXPECT_NE(pCopy, pList);
    DRAVLvmLvInfoListFree(pCopy);

    LVM_VG_INFO *pVg = DRAVLvmVgInfoAlloc();
    ASSERT_NE(pVg, nullptr);
    ASSERT_NE(pVg->pvList, nullptr);
    EXPECT_EQ(pVg->references, 0u);
    // The record now owns the list, so pList is not freed separately. Each free takes one
    // reference off and returns what is left; at 0 the record goes, together with its lists.
    pVg->lvList = pList;
    pVg->references = 3;
    EXPECT_EQ(DRAVLvmVgInfoFree(pVg), 2);
    EXPECT_EQ(DRAVLvmVgInfoFree(pVg), 1);
    EXPECT_EQ(DRAVLvmVgInfoFree(pVg), 0);  // freed with its lists (ASan checks)
    EXPECT_EQ(DRAVLvmVgInfoFree(nullptr), 0);
    EXPECT_EQ(DRAVLvmVgInfoFree(DRAVLvmVgInfoAlloc()), 0);

    struct {
        // For types 1 and 2 a set flag turns the answer from 1 to 0, while type 4 answers 1 either
        // way. Types 8 and 0 answer 0.
        int type, flag, result;
    } const types[] = {{1, 0, 1}, {1, 1, 0},  {2, 0, 1}, {2, 1, 0}, {4, 0, 1},
                       {4, 1, 1}, {16, 1, 1}, {8, 0, 0}, {0, 0, 0}};
    for (const auto &t : types)
        EXPECT_EQ(DRAVSpaceTypeIsLvm(t.type, t.flag), t.result) << t.type << "/" << t.flag;
}

TEST(LvmOperations, CommandLinesAndFailures) {
    Appliance appliance = RaidModel();
    // One file, /tmp/lvm/fail, switches these tools from success to exit status 3, so the same
    // rows serve both passes below.
    for (const char *tool : {"/sbin/vgchange", "/sbin/vgextend", "/sbin/pvcreate"})
        appliance.StandIn(tool, "[ -f /tmp/lvm/fail ] && exit 3\necho said-something; exit 0");
    // The echo comes before the failure switch, so the log gets a line in both cases. "$3" is
    // "--size" when a size is given and "-l100%VG" when it is 0.
    appliance.StandIn("/sbin/lvextend",
                      "echo extending \"$3\"; [ -f /tmp/lvm/fail ] && exit 3; exit 0");
    struct {
        const char *what;
        int (*op)();
        std::vector<std::string> call;
        const char *failure;
    } const rows[] = {
        {"activate all",
         [] { return DRAVLvmVgActivate(nullptr); },
         {"/sbin/vgchange", "-ay"},
         ".*Failed to do '/sbin/vgchange -ay > /dev/null 2>&1'"},
        {"activate",
         [] { return DRAVLvmVgActivate("/dev/vg1"); },
         {"/sbin/vgchange", "-ay", "--", "/dev/vg1"},
         nullptr},
        {"deactivate",
         [] { return DRAVLvmVgDeactivate("/dev/vg1"); },
         {"/sbin/vgchange", "-an", "--", "/dev/vg1"},
         nullptr},
        {"expand group",
         [] { return DRAVLvmVgExpand("/dev/vg1", "/dev/md3"); },
         {"/sbin/vgextend", "--", "/dev/vg1", "/dev/md3"},
         ".*Failed to do '/sbin/vgextend -- /dev/vg1 /dev/md3 > /dev/null 2>&1'"},
        {"expand volume by size",
         [] { return DRAVLvmLvExpand("/dev/vg1", "volume_1", 2048); },
         {"/sbin/lvextend", "--alloc", "inherit", "--size", "2048M", "--", "/dev/vg1/volume_1"},
         ".*Failed to do '/sbin/lvextend --alloc inherit --size 2048M -- /dev/vg1/volume_1 > "
         "/var/log/lv_log_expand 2>&1'"},
        {"expand volume over all",
         [] { return DRAVLvmLvExpand("/dev/vg1", "volume_1", 0); },
         {"/sbin/lvextend", "--alloc", "inherit", "-l100%VG", "--", "/dev/vg1/volume_1"},
         nullptr},
        {"create pv",
         [] { return DRAVLvmPvCreate("/dev/md2"); },
         {"/sbin/pvcreate", "-ff", "-y", "--metadatasize", "512K", "--", "/dev/md2"},
         ".*Failed to '/sbin/pvcreate -ff -y --metadatasize 512K -- /dev/md2 > /dev/null 2>&1'"},
        {"pvscan", [] { return DRAVLvmPvscan(); }, {"/sbin/lvm", "pvscan"}, nullptr},
        // A name full of shell is one argument and nothing else.
        {"hostile group",
         [] { return DRAVLvmVgActivate("/dev/vg1; touch /tmp/owned"); },
         {"/sbin/vgchange", "-ay", "--", "/dev/vg1; touch /tmp/owned"},
         nullptr},
    };
    for (const auto &row : rows) {
        unlink(testsupport::kCallLog);
        EXPECT_EQ(row.op(), 0) << row.what;
        auto calls = Appliance::Calls();
        // Exactly one call, so no helper tool runs beside the expected one. The check has to stop
        // the test on a mismatch because calls[0] is read next.
        ASSERT_EQ(calls.size(), 1u) << row.what;
        EXPECT_EQ(calls[0], row.call) << row.what;
    }
    EXPECT_FALSE(testsupport::Exists("/tmp/owned"));
    // Two rows ran lvextend, but just the later one's line is left: each run replaces the log
    // file.
    EXPECT_EQ(testsupport::ReadFile("/var/log/lv_log_expand"), "extending -l100%VG\n");

    testsupport::WriteFile("/tmp/lvm/fail", "");
    testsupport::LogCapture log;
    for (const auto &row : rows) {
        if (row.failure == nullptr) continue;
        EXPECT_EQ(row.op(), -1) << row.what;
        EXPECT_TRUE(log.Has(row.failure)) << row.what;
    }
    appliance.StandIn("/sbin/lvm", "exit 4");
    EXPECT_EQ(DRAVLvmPvscan(), -1);
    EXPECT_TRUE(log.Has(".*Failed to '/sbin/lvm pvscan > /dev/null 2>&1', errno=\\[4\\]"));

    // Missing arguments and names that would leave the group.
    unlink(testsupport::kCallLog);
    // Null means all groups for DRAVLvmVgActivate but is refused here, so a missing name cannot
    // switch every group off.
    EXPECT_EQ(DRAVLvmVgDeactivate(nullptr), -1);
    EXPECT_EQ(DRAVLvmVgExpand("/dev/vg1", nullptr), -1);
    EXPECT_EQ(DRAVLvmVgRemove("/dev/md1"), -1);
    // This begins like a group path, so a look at the prefix alone would let it through.
    EXPECT_EQ(DRAVLvmVgRemove("/dev/vg1/../../etc"), -1);
    EXPECT_EQ(DRAVLvmLvRemove("/dev/vg1", "../vg2/volume_1"), -1);
    EXPECT_EQ(DRAVLvmLvExpand("/dev/vg1", "a/b", 0), -1);
    // "." has no slash, but "/dev/vg1/." is the group's own folder and not a volume.
    EXPECT_EQ(DRAVLvmLvRemove("/dev/vg1", "."), -1);
    EXPECT_EQ(DRAVLvmLvExpand("/dev/vg1", ".", 0), -1);
    EXPECT_EQ(DRAVLvmPvCreate(nullptr), -1);
    EXPECT_TRUE(Appliance::Calls().empty());
    EXPECT_TRUE(log.Has(".*Bad parameters"));
}

TEST(LvmOperations, RemovesGroupsAndTheirDevices) {
    Appliance appliance = RaidModel();
    testsupport::MakeDirs("/dev/vg1");
    testsupport::WriteFile("/dev/vg1/volume_1", "");
    testsupport::MakeDirs("/dev/mapper");
    // Mapper names are the group, a dash and the volume. "vg10-volume_1" also begins with "vg1",
    // so the match has to take in the dash to spare it.
    for (const char *name : {"vg1-volume_1", "vg1-iscsi_0", "vg10-volume_1", "cachedev"})
        testsupport::WriteFile(std::string("/dev/mapper/") + name, "");
    testsupport::MakeDirs("/dev/vg10");

    QLIBSZLIST *pPvs = QLIBCSzListAlloc(256);
    ASSERT_GE(QLIBCSzListPush(&pPvs, "/dev/md2"), 0);
    ASSERT_GE(QLIBCSzListPush(&pPvs, "/dev/md3"), 0);
    appliance.StandIn("/sbin/vgremove", "exit 5");  // the removal goes on regardless
    testsupport::LogCapture log;
    // The result is 0 although vgremove exits with 5: the failure is logged and the PVs, mapper
    // entries and group folder still go.
    EXPECT_EQ(DRAVLvmRemove("/dev/vg1", pPvs), 0);
    QLIBCSzListFree(pPvs);
    EXPECT_TRUE(log.Has(".*Failed to vgremove '/dev/vg1'"));
    EXPECT_TRUE(log.Has(".*failed to remove VG /dev/vg1"));
    EXPECT_EQ(ArgsOf("/sbin/pvremove"),
              (Calls{{"-ff", "-y", "--", "/dev/md2"}, {"-ff", "-y", "--", "/dev/md3"}}));
    Calls dm = ArgsOf("/sbin/dmsetup");
    // Sorted because a folder's entries come in no fixed order, so neither do the dmsetup calls.
    std::sort(dm.begin(), dm.end());
    EXPECT_EQ(dm, (Calls{{"remove", "--", "vg1-iscsi_0"}, {"remove", "--", "vg1-volume_1"}}));
    EXPECT_FALSE(testsupport::Exists("/dev/mapper/vg1-volume_1"));
    EXPECT_FALSE(testsupport::Exists("/dev/mapper/vg1-iscsi_0"));
    EXPECT_TRUE(testsupport::Exists("/dev/mapper/vg10-volume_1"));
    EXPECT_TRUE(testsupport::Exists("/dev/mapper/cachedev"));
    EXPECT_FALSE(testsupport::Exists("/dev/vg1"));
    EXPECT_TRUE(testsupport::Exists("/dev/vg10"));

    appliance.StandIn("/sbin/vgremove");
    EXPECT_EQ(DRAVLvmVgRemove("/dev/vg10"), 0);
    EXPECT_FALSE(testsupport::Exists("/dev/vg10"));
    EXPECT_EQ(DRAVLvmRemove(nullptr, nullptr), -1);
    unlink(testsupport::kCallLog);
    DRAVLvmRemoveDev("/dev/md2");  // not a group: nothing happens
    EXPECT_TRUE(Appliance::Calls().empty());
}

TEST(LvmOperations, TearsDownTheVolumeOnOnePv) {
    Appliance appliance = RaidModel();
    testsupport::MakeDirs("/.machine-fixture");  // short waits
    setenv("PATH", "/sbin:/bin:/usr/bin", 1);
    appliance.StandIn("/sbin/lvs", "echo '  Kx3Ue-uuid  '");
    char uuid[64] = "untouched";
    ASSERT_EQ(DRAVLvmLvUUIDGet("/dev/vg1/volume_1", uuid, sizeof(uuid)), 0);
    EXPECT_STREQ(uuid, "Kx3Ue-uuid");
    EXPECT_EQ(ArgsOf("/sbin/lvs"),
              (Calls{{"--noheading", "-o", "lv_uuid", "--", "/dev/vg1/volume_1"}}));
    EXPECT_EQ(DRAVLvmLvUUIDGet(nullptr, uuid, sizeof(uuid)), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);

    // /dev/md1 must not be taken for /dev/md10, whose line comes first.
    testsupport::WriteFile("/tmp/lvm/map",
                           "  /dev/md10:vg2:volume_2:\n  /dev/md1:vg1:volume_1:\n"
                           "  /dev/md3:vg1::\n  /dev/md4:vg4\n");
    // The map's columns are PV, group, volume and origin. The /dev/md3 line has a group but an
    // empty volume, and the /dev/md4 line ends after the group and is logged; both give -1, as
    // does a PV that is not listed.
    char lv[128];
    ASSERT_EQ(DRAVLvmGetLvpath("/dev/md1", lv, sizeof(lv)), 0);
    EXPECT_STREQ(lv, "/dev/vg1/volume_1");
    EXPECT_EQ(DRAVLvmGetLvpath("/dev/md3", lv, sizeof(lv)), -1);  // no volume on it
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVLvmGetLvpath("/dev/md4", lv, sizeof(lv)), -1);
    EXPECT_TRUE(log.Has(".*pvg=vg4"));
    EXPECT_EQ(DRAVLvmGetLvpath("/dev/md9", lv, sizeof(lv)), -1);

    // A mounted snapshot of the volume is unmounted and removed first.
    testsupport::MountTmpfs("/dev/vg1/volume_1s1", "/tmp/snap1", 1);
    testsupport::MountTmpfs("/dev/vg2/volume_2s1", "/tmp/other", 1);
    // The stand-in unmounts for real with the machine's own program.
    testsupport::WriteFile("/tmp/umount.real", testsupport::ReadFile("/bin/umount"), 0755);
    appliance.StandIn("/bin/umount",
                      "printf '%s\\n' \"$4\" >> /tmp/umount.given; exec /tmp/umount.real \"$4\"");
    unlink(testsupport::kCallLog);
    EXPECT_EQ(DRAVLvmRmLvpath("/dev/md1"), 0);
    Calls calls;
    for (auto &c : Appliance::Calls()) calls.push_back(c);
    // The mount point named through its walked parent, which the library holds.
    const std::vector<std::string> given = testsupport::ReadLines("/tmp/umount.given");
    // The recorded call shows /tmp/snap1, while this file shows what the program was handed. The
    // descriptor number varies, hence the pattern.
    ASSERT_EQ(given.size(), 1u);
    EXPECT_TRUE(std::regex_match(given[0], std::regex("/proc/self/fd/[0-9]+/snap1"))) << given[0];
    // Each layer goes before the one it rests on: the snapshot, the volume, the group and then the
    // PV. The PV lookup runs once and comes first.
    EXPECT_EQ(calls, (Calls{{"/sbin/pvs", "-o", "pv_name,vg_name,lv_name,origin", "--noheading",
                             "--separator", ":"},
                            {"/bin/umount", "-f", "-k", "--", "/tmp/snap1"},
                            {"/sbin/lvremove", "-f", "--", "/dev/vg1/volume_1s1"},
                            {"/sbin/lvremove", "-f", "--", "/dev/vg1/volume_1"},
                            {"/sbin/vgremove", "-f", "--", "/dev/vg1"},
                            {"/sbin/pvremove", "-f", "--", "/dev/md1"}}));
    EXPECT_FALSE(testsupport::IsMounted("/tmp/snap1"));
    EXPECT_FALSE(testsupport::Exists("/tmp/snap1"));
    EXPECT_TRUE(testsupport::IsMounted("/tmp/other"));

    // No volume on the PV: nothing is done.
    unlink(testsupport::kCallLog);
    // DRAVLvmGetLvpath gives -1 for this PV, but with nothing to remove the teardown counts as
    // done. The one call is the lookup in pvs.
    EXPECT_EQ(DRAVLvmRmLvpath("/dev/md3"), 0);
    EXPECT_EQ(Appliance::Calls().size(), 1u);
}

// The snapshots' mount points are read from the mount table first and
// removed one after the other: a link that another account puts on a later
// one's way meanwhile (here while the first one is unmounted) aims neither the
// forced unmount at another mount nor the removal at another folder.
TEST(LvmOperations, ALinkOnASnapshotsWayLeavesWhereItLeadsAlone) {
    Appliance appliance = RaidModel();
    testsupport::MakeDirs("/.machine-fixture");  // short waits
    setenv("PATH", "/sbin:/bin:/usr/bin", 1);
    testsupport::WriteFile("/tmp/lvm/map", "  /dev/md1:vg1:volume_1:\n");
    testsupport::MakeDirs("/tmp/ways/real");
    // Renaming an entry takes write access to the folder that holds it, so the account that swaps
    // "real" for a link is made the owner of /tmp/ways.
    ASSERT_EQ(chown("/tmp/ways", 65534, 65534), 0);
    ASSERT_EQ(chown("/tmp/ways/real", 65534, 65534), 0);
    testsupport::MountTmpfs("/dev/vg1/volume_1s1", "/tmp/snapA", 1);
    testsupport::MountTmpfs("/dev/vg1/volume_1s2", "/tmp/ways/real/snapB", 1);
    // The last part is "snapB" here too, so once "real" leads to /tmp/victims, the path
    // /tmp/ways/real/snapB from the mount table names this mount.
    testsupport::MountTmpfs("other", "/tmp/victims/snapB", 1);
    const testsupport::Victim victim("/tmp/victims/snapB/victim");
    testsupport::WriteFile("/tmp/umount.real", testsupport::ReadFile("/bin/umount"), 0755);
    appliance.StandIn("/bin/umount",
                      "case $4 in */snapA) /usr/bin/setpriv --reuid=65534 --regid=65534 "
                      "--clear-groups /bin/sh -c 'mv /tmp/ways/real /tmp/ways/moved && "
                      "ln -s /tmp/victims /tmp/ways/real' || exit 9;; esac\n"
                      "exec /tmp/umount.real \"$4\"");
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVLvmRmLvpath("/dev/md1"), 0);
    EXPECT_EQ(testsupport::LinkOf("/tmp/ways/real"), "/tmp/victims");
    EXPECT_FALSE(testsupport::IsMounted("/tmp/snapA"));
    EXPECT_TRUE(testsupport::IsMounted("/tmp/victims/snapB"));
    EXPECT_TRUE(victim.Kept());
    EXPECT_TRUE(log.Has(".*Failed to enter the folder of /tmp/ways/real/snapB.*"));
    // snapB's own mount moved along with the renamed folder and is still there, so it is detached
    // here with the victim's.
    for (const char *m : {"/tmp/victims/snapB", "/tmp/ways/moved/snapB"})
        (void)umount2(m, MNT_DETACH);
}

TEST(LvmOperations, RemovesEveryPvOnTheAppliancesDisks) {
    Appliance appliance = RaidModel();
    // sda3 in a group and sdb5 in none are on internal disks; sde1 on eSATA;
    // md2 is an array and stays.
    testsupport::WriteFile("/tmp/lvm/pvs",
                           "  /dev/sda3|vg3|uuid-3|1\n  /dev/md2|vg1|uuid-1|1\n"
                           "  /dev/sdb5|||0\n  /dev/sde1|vg4|uuid-4|1\n");
    // The PV list is newest first, so the last line, sde1, is removed first and sda3 last.
    EXPECT_EQ(DRAVLvmPvRemoveAll(), 0);
    EXPECT_EQ(testsupport::ReadFile("/tmp/lvm/pvs"), "  /dev/md2|vg1|uuid-1|1\n");
    // Two scans are enough when the PVs go away, against sixteen for the one below that stays.
    EXPECT_EQ(ArgsOf("/sbin/lvm"), (Calls{{"pvscan"}, {"pvscan"}}));
    // sdb5 is in no group and so gets no vgremove, and vg1 is left alone with md2.
    EXPECT_EQ(ArgsOf("/sbin/vgremove"),
              (Calls{{"-f", "--", "/dev/vg4"}, {"-f", "--", "/dev/vg3"}}));
    Calls removed = ArgsOf("/sbin/pvremove");
    EXPECT_EQ(removed, (Calls{{"-ff", "-y", "--", "/dev/sde1"},
                              {"-ff", "-y", "--", "/dev/sdb5"},
                              {"-ff", "-y", "--", "/dev/sda3"}}));

    // A volume that never goes away ends the passes after a bound.
    testsupport::WriteFile("/tmp/lvm/pvs", "  /dev/sdc1|||0\n");
    // With this file pvremove exits with 5 and keeps the line, so sdc1 is found again each time.
    testsupport::WriteFile("/tmp/lvm/sticky", "");
    unlink(testsupport::kCallLog);
    EXPECT_EQ(DRAVLvmPvRemoveAll(), -1);
    EXPECT_EQ(ArgsOf("/sbin/lvm").size(), 16u);

    appliance.StandIn("/sbin/lvm", "exit 1");
    EXPECT_EQ(DRAVLvmPvRemoveAll(), -1);
}
