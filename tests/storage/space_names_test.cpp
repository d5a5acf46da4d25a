// Names that no space uses yet: volume paths, md devices, volume groups and
// reuse ids, each told free by what the system holds now.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "drav_space.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/processes.h"
#include "support/space_fixture.h"

using testsupport::WriteFile;

namespace {

// Asks for free names of one kind and compares them with what the prepared system leaves open.
// Each test first writes the traces of names in use, such as a status file, live arrays, build
// files, a space map or device nodes, and then calls Unused, which checks the return code and
// hands back the names in order. The library offers the lowest free numbers first, so gaps are
// filled. InternalDisks runs at the start of each test, because the answers also depend on the
// model's settings.
std::vector<std::string> Unused(int kind, int count, int result = 0) {
    qlibc::SzListPtr list(QLIBCSzListAlloc(128));
    EXPECT_EQ(DRAVSpacePathUnusedGet(kind, count, qlibc::InOut(list)), result);
    std::vector<std::string> out;
    for (int i = 0; i < list->nItem; ++i) out.emplace_back(QLIBCSzListGet(list.get(), i));
    return out;
}

using Names = std::vector<std::string>;

void Meta(const std::string &text) {
    testsupport::MakeDirs("/tmp/space");
    WriteFile("/tmp/space/space_meta.status", text);
}

std::string Spaces(const std::string &body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" + body + "</spaces>\n";
}

// The uuid and the paths derive from the md number, so several of these can stand in one map
// without clashing, as long as the numbers differ.
std::string VolumeOnMd(int md, const std::string &ref) {
    const std::string dev = "/dev/md" + std::to_string(md);
    return "\t<space path=\"" + dev + "\" reference=\"" + ref + "\" >\n\t\t<device>\n" +
           "\t\t\t<raid path=\"" + dev + "\" uuid=\"u" + std::to_string(md) +
           "\" level=\"raid1\" version=\"1.2\">\n\t\t\t</raid>\n\t\t</device>\n" +
           "\t\t<reference>\n\t\t\t<volume path=\"" + ref + "\" dev_path=\"" + dev +
           "\">\n\t\t\t</volume>\n\t\t</reference>\n\t</space>\n";
}

// The pool has no volumes, so it takes up a group name but no volume path.
std::string PoolOnMd(int vg, int md) {
    const std::string g = "/dev/vg" + std::to_string(vg), dev = "/dev/md" + std::to_string(md);
    return "\t<space path=\"" + g + "\" reference=\"@storage_pool\" >\n\t\t<device>\n" +
           "\t\t\t<lvm path=\"" + g + "\" uuid=\"vgu" + std::to_string(vg) +
           "\" designed_pv_counts=\"1\" status=\"normal\" total_size=\"4096\" free_size=\"0\" "
           "pe_size=\"4096\">\n\t\t\t\t<raids>\n\t\t\t\t\t<raid path=\"" +
           dev + "\" uuid=\"u" + std::to_string(md) +
           "\" level=\"raid1\" version=\"1.2\">\n\t\t\t\t\t</raid>\n\t\t\t\t</raids>\n"
           "\t\t\t</lvm>\n\t\t</device>\n\t\t<reference>\n\t\t</reference>\n\t</space>\n";
}

// Internal disks; the model takes expansion units, and has arrays or not.
void InternalDisks(const char *supportRaid = "yes") {
    testsupport::Appliance().Defaults(
        {{"internalportcfg", "0xF"}, {"usbportcfg", "0x300"}, {"supportraid", supportRaid}});
    testsupport::InstallGetKeyValue();
    testsupport::MakeDirs("/.machine-fixture");
    WriteFile("/.machine-fixture/ebox-support", "1\n");
}

}  // namespace

TEST(SpaceNames, ReuseIds) {
    InternalDisks();
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_REUSE_ID, 2), (Names{"reuse_1", "reuse_2"}))
        << "no status file: all free";
    Meta(
        "[/dev/md2]\n\t desc=\"a\"\n\t reuse_space_id=\"reuse_1\"\n"
        "[/dev/vg1/volume_1]\n\t desc=\"reuse_2\"\n\t reuse_space_id=\"reuse_3\"\n"
        "[/dev/md5]\n\t desc=\"\"\n\t reuse_space_id=\"REUSE_4\"\n");
    // reuse_1 and reuse_3 are in use. reuse_2 stands in a description, which does not count, and
    // REUSE_4 does not take reuse_4, as ids are compared with case.
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_REUSE_ID, 2), (Names{"reuse_2", "reuse_4"}));
    // Asking for no ids is a valid request with an empty answer, unlike volumes and arrays, where
    // a count of 0 is an error.
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_REUSE_ID, 0), Names{});
    char id[16];
    ASSERT_EQ(DRAVSpaceReuseIdGet(id, sizeof(id)), 0);
    EXPECT_STREQ(id, "reuse_2");
    testsupport::LogCapture log;
    // "reuse_2" has 7 characters and needs 8 bytes with its terminator; the call fails rather than
    // return a cut id.
    EXPECT_EQ(DRAVSpaceReuseIdGet(id, 7), -1) << "a cut id would be reuse_";
    EXPECT_EQ(QLIBCErrGet(), 0x0100);
    EXPECT_EQ(DRAVSpaceReuseIdGet(nullptr, 16), -1);
    EXPECT_EQ(DRAVSpaceReuseIdGet(id, 0), -1);
    EXPECT_TRUE(log.Has(".*Bad parameters"));
}

TEST(SpaceNames, ArraysSkipSystemLiveAndBuildingOnes) {
    InternalDisks();
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_MD, 1), Names{"/dev/md2"}) << "never md0 or md1";
    for (int md : {0, 1, 2, 4}) testsupport::WriteMdArray(testsupport::Mirror(md, {"sda3"}));
    // Another program builds md3 (in capitals: names compare caselessly); a
    // file of this process names md5, and a builder that is gone named md6.
    testsupport::FakeProcess builder("space_builder");
    testsupport::WriteBuildFile(builder.Pid(), 1,
                                "pid=" + std::to_string(builder.Pid()) + "\npath=/DEV/MD3\n");
    testsupport::WriteBuildFile(getpid(), 2,
                                "pid=" + std::to_string(getpid()) + "\npath=/dev/md5\n");
    testsupport::WriteBuildFile(999999, 3, "pid=999999\npath=/dev/md6\n");
    // md2 and md4 are live and md3 is being built by a running process. md5 stays free because the
    // file is the caller's own, md6 because its builder no longer runs.
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_MD, 3), (Names{"/dev/md5", "/dev/md6", "/dev/md7"}));

    testsupport::LogCapture log;
    testsupport::WriteBuildFile(builder.Pid(), 4, "nothing=known\n");
    // A running builder whose file names no path might be using any array, so no name is offered;
    // the call still returns 0.
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_MD, 1), Names{});
    EXPECT_TRUE(log.Has(".*failed to parse building space file"));
}

TEST(SpaceNames, VolumesAndGroups) {
    InternalDisks();
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_VG_HIGH, 1), Names{"/dev/vg1000"});
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_VOLUME, 2), (Names{"/volume1", "/volume2"}));
    // Arrays are set up for the three md devices that the map below names.
    testsupport::WriteMdArray(testsupport::Mirror(2, {"sda3"}));
    testsupport::WriteMdArray(testsupport::Mirror(3, {"sdb3"}));
    testsupport::WriteMdArray(testsupport::Mirror(4, {"sdc3"}));
    testsupport::WriteSpaceMap(
        Spaces(VolumeOnMd(2, "/volume1") + VolumeOnMd(3, "/volume3") + PoolOnMd(1, 4)));
    // /volume2 fills the gap between the two used paths, and /volume4 is the next after /volume3.
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_VOLUME, 2), (Names{"/volume2", "/volume4"}));
    // vg1 is a pool, vg2 a node, vg3 has a device-mapper volume; vg1000 a node.
    testsupport::MakeDirs("/dev/mapper");
    WriteFile("/dev/vg2", "");
    WriteFile("/dev/mapper/vg3-lv", "");
    // A name that merely begins with vg4: the group number must be matched whole, so vg4 remains
    // free.
    WriteFile("/dev/mapper/vg40-lv", "");
    WriteFile("/dev/vg1000", "");
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_VG, 2), (Names{"/dev/vg4", "/dev/vg5"}));
    // The high range starts at 1000 and is searched apart from the low one; with vg1000 taken it
    // gives the next number.
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_VG_HIGH, 1), Names{"/dev/vg1001"});
}

TEST(SpaceNames, FirstVolumeOfModelsWithoutArrays) {
    InternalDisks("no");
    // With supportraid set to "no" the numbering of volumes starts at 2, although nothing here
    // uses /volume1.
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_VOLUME, 1), Names{"/volume2"});
}

TEST(SpaceNames, BadRequests) {
    InternalDisks();
    testsupport::LogCapture log;
    // Neither 7 nor 0 is a known kind: the call returns -1 and leaves the list empty.
    EXPECT_EQ(Unused(7, 1, -1), Names{});
    EXPECT_TRUE(log.Has(".*Bad parameters: type=7"));
    EXPECT_EQ(Unused(0, 1, -1), Names{});
    for (int kind : {DRAV_SPACE_UNUSED_VOLUME, DRAV_SPACE_UNUSED_MD}) {
        EXPECT_EQ(Unused(kind, 0, -1), Names{});
        EXPECT_TRUE(log.Has(".*Bad parameters, pathCount: 0"));
    }
    // For groups a count of 0 succeeds with an empty list; the null list below is refused.
    EXPECT_EQ(Unused(DRAV_SPACE_UNUSED_VG, 0), Names{});
    EXPECT_EQ(DRAVSpacePathUnusedGet(DRAV_SPACE_UNUSED_VG, 1, nullptr), -1);
}
