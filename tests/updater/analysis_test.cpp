// The readers and checks of the analysis, run in the test's process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/loop_device.h"
#include "support/planted.h"
#include "updater/analysis/analysis.h"

using testsupport::KeyValues;
using testsupport::ReadFile;

namespace {

// A complete, valid set of keys. The failure rows below are derived from it by dropping or
// changing a key, so a new key that the reader requires has to be added here as well.
const KeyValues kPatch = {{"unique", "kvx_x86"},          {"majorversion", "4"},
                          {"minorversion", "1"},          {"buildphase", "2"},
                          {"buildnumber", "1100"},        {"extractsize", "20000"},
                          {"packageextractsize", "1000"}, {"indexdbextractsize", "30"}};

// Takes the set by value, so the shared constant stays as it is and calls can be nested. A key
// that is not there changes nothing.
KeyValues Without(KeyValues kv, const std::string &key) {
    std::erase_if(kv, [&](const auto &p) { return p.first == key; });
    return kv;
}

// Replaces the value of a key already in the set; an absent key is not added, so a misspelt one
// would hand back the set unchanged.
KeyValues With(KeyValues kv, const std::string &key, const std::string &value) {
    for (auto &p : kv)
        if (p.first == key) p.second = value;
    return kv;
}

// An absent message file reads as "", which lets the version rules compare rows without a message
// in the same way as rows with one.
std::string Message() {
    return testsupport::Exists(UPDT_MESSAGE_FILE) ? ReadFile(UPDT_MESSAGE_FILE) : "";
}

}  // namespace

TEST(Analysis, PatchVersionFile) {
    UPDT_PATCH_VERSION v{};
    int err = 0;
    // The Appliance is a temporary that is gone at the end of this statement, so the VERSION file
    // it wrote has to outlast it for the read that follows.
    testsupport::Appliance().Patch("/tmp/p", kPatch);
    ASSERT_EQ(UPDTPatchVersionGet("/tmp/p", &v, &err), 0);
    EXPECT_STREQ(v.unique, "kvx_x86");
    EXPECT_EQ(v.majorversion, 4);
    EXPECT_EQ(v.minorversion, 1);
    EXPECT_EQ(v.buildphase, 2);
    EXPECT_EQ(v.buildnumber, 1100);
    // The release is packed as major * 100 + minor: 4 and 1 give 401.
    EXPECT_EQ(v.version, 401);
    EXPECT_EQ(v.extractsize, 20000);
    EXPECT_EQ(v.packageextractsize, 1000);
    EXPECT_EQ(v.indexdbextractsize, 30);

    // A missing "unique" has its own code, 9; the other failures share 7 and are told apart by
    // their log line. The last two rows can be read but are refused for their values: build 0, and
    // release 0.99, which packs to 99. Their line lists build, major and minor in that order. The
    // texts are regular expressions, hence the escaped brackets.
    struct {
        const char *what;
        KeyValues keys;
        int err;
        const char *log;  // "" : no line at all
    } const rows[] = {
        {"no unique", Without(kPatch, "unique"), 9, ""},
        {"five-digit major", With(kPatch, "majorversion", "40000"), 7,
         "Fail to read new major version"},
        {"no minor", Without(kPatch, "minorversion"), 7, "Fail to read new minor version"},
        {"long phase", With(kPatch, "buildphase", std::string(17, '1')), 7,
         "Fail to read new build phase"},
        {"no build", Without(kPatch, "buildnumber"), 7, "Fail to read new build number"},
        {"no extract size", Without(kPatch, "extractsize"), 7, "Fail to get patch size"},
        {"no package size", Without(kPatch, "packageextractsize"), 7, "Fail to get package size"},
        {"no indexdb size", Without(kPatch, "indexdbextractsize"), 7, "Fail to get indexdb size"},
        {"build 0", With(kPatch, "buildnumber", "0"), 7,
         "bad buildnumber or version of patch in \\[/tmp/p/VERSION\\]: 0, 4, 1"},
        {"release 0.99", With(With(kPatch, "majorversion", "0"), "minorversion", "99"), 7,
         "bad buildnumber or version of patch in \\[/tmp/p/VERSION\\]: 1100, 0, 99"},
    };
    for (const auto &row : rows) {
        testsupport::Appliance().Patch("/tmp/p", row.keys);
        testsupport::LogCapture log;
        // Reset because the previous row left its code here, which would hide a failure that sets
        // none.
        err = 0;
        EXPECT_EQ(UPDTPatchVersionGet("/tmp/p", &v, &err), -1) << row.what;
        EXPECT_EQ(err, row.err) << row.what;
        // A missing "unique" has to fail silently, so the capture must hold no text at all, not
        // merely lack a certain line.
        if (row.log[0] == '\0') {
            EXPECT_TRUE(log.Texts().empty()) << row.what;
        } else {
            EXPECT_TRUE(log.Has(std::string("updater:[0-9]+ ") + row.log)) << row.what;
        }
    }

    // The file itself: a directory, an empty file, no owner's read permission, absent.
    testsupport::MakeDirs("/tmp/d/VERSION");
    testsupport::WriteFile("/tmp/e/VERSION", "");
    testsupport::Appliance().Patch("/tmp/w", kPatch);
    // Mode 0044 takes the read permission from the owner and leaves it to group and others. Root
    // could open such a file all the same, so the refusal has to come from the mode bits and not
    // from a failed open.
    ASSERT_EQ(chmod("/tmp/w/VERSION", 0044), 0);
    for (const char *dir : {"/tmp/d", "/tmp/e", "/tmp/w", "/tmp/none"}) {
        testsupport::LogCapture log;
        err = 0;
        EXPECT_EQ(UPDTPatchVersionGet(dir, &v, &err), -1) << dir;
        EXPECT_EQ(err, 7) << dir;
        EXPECT_TRUE(log.Has("updater:[0-9]+ the file \\[" + std::string(dir) + "/VERSION\\]"));
    }
    testsupport::LogCapture log;
    err = 0;
    // A null folder is refused with a log line but without an error code: err keeps the 0 set just
    // above.
    EXPECT_EQ(UPDTPatchVersionGet(nullptr, &v, &err), -1);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(log.Has("updater:[0-9]+ bad parameters"));
}

TEST(Analysis, InstalledSystem) {
    testsupport::Appliance appliance;
    const KeyValues version = {
        {"majorversion", "4"}, {"minorversion", "0"}, {"buildphase", "1"}, {"buildnumber", "1000"}};
    appliance.Defaults({{"unique", "kvx_x86"}}).SystemVersion(version);
    UPDT_SYS_INFO s{};
    int err = 0;
    // The root is passed as "/" and joined with further slashes, which is why the log lines below
    // show "///etc.defaults". The system treats repeated slashes as one, but the expected texts
    // depend on the exact number.
    ASSERT_EQ(UPDTSysInfoGet("/", &s, &err), 0);
    EXPECT_STREQ(s.unique, "kvx_x86");
    EXPECT_EQ(s.version, 400);
    EXPECT_EQ(s.buildnumber, 1000);
    EXPECT_EQ(s.buildphase, 1);

    struct {
        KeyValues version;
        int err;
        const char *log;
    } const rows[] = {
        {Without(version, "majorversion"), 6,
         "fail to read major version in ///etc.defaults/VERSION"},
        {Without(version, "minorversion"), 6,
         "fail to read minor version in ///etc.defaults/VERSION"},
        {Without(version, "buildphase"), 6, "fail to read buildphase in ///etc.defaults/VERSION"},
        {With(version, "buildnumber", "123456789"), 6,
         "fail to read buildnumber in ///etc.defaults/VERSION"},
        {With(version, "buildnumber", "0"), 6,
         "bad buildnumber or version of system in \\[/\\]: 0, 4, 0"},
    };
    // The defaults with "unique" stay in place throughout this loop, so a failure here comes from
    // the VERSION file just rewritten.
    for (const auto &row : rows) {
        appliance.SystemVersion(row.version);
        testsupport::LogCapture log;
        EXPECT_EQ(UPDTSysInfoGet("/", &s, &err), -1) << row.log;
        EXPECT_EQ(err, row.err) << row.log;
        EXPECT_TRUE(log.Has(std::string("updater:[0-9]+ ") + row.log)) << row.log;
    }
    // The VERSION file is made valid again and the defaults lose "unique", so the failure can come
    // from that key alone; it has its own code, 8, and its log line calls the value company.
    appliance.SystemVersion(version).Defaults({{"model", "x"}});
    testsupport::LogCapture log;
    EXPECT_EQ(UPDTSysInfoGet("/", &s, &err), -1);
    EXPECT_EQ(err, 8);
    EXPECT_TRUE(log.Has("updater:[0-9]+ fail to read company in ///etc.defaults/dravinfo.conf"));
}

// The build number must rise, or may be equal when the equal flag is set; an older build gives 10
// even with both flags. Major version 1 on either side gives 13, and this comes before the release
// rule: system 1.5 gets 13 and no message, not 20. The release rule gives 20 and names the next
// stop, 2.2 for a system at 2.0 but 4.0 for 2.1 and 3.2.
TEST(Analysis, VersionRules) {
    testsupport::Appliance appliance;
    // Rows leave out the members that have defaults. Designated initializers must follow the order
    // of declaration, so a member moved here has to be moved in the rows too.
    struct {
        int sysMajor, sysMinor = 0, sysBuild, patchMajor, patchBuild;
        int net = 0, equal = 0;
        int err = 0;
        const char *message = "";
    } const rows[] = {
        {.sysMajor = 4, .sysBuild = 1000, .patchMajor = 4, .patchBuild = 1001},
        {.sysMajor = 4, .sysBuild = 1000, .patchMajor = 4, .patchBuild = 1000, .err = 10},
        {.sysMajor = 4, .sysBuild = 1000, .patchMajor = 4, .patchBuild = 1000, .equal = 1},
        {.sysMajor = 4,
         .sysBuild = 1000,
         .patchMajor = 4,
         .patchBuild = 999,
         .net = 1,
         .equal = 1,
         .err = 10},
        {.sysMajor = 1,
         .sysMinor = 5,
         .sysBuild = 1000,
         .patchMajor = 4,
         .patchBuild = 1001,
         .err = 13},
        {.sysMajor = 4,
         .sysBuild = 1000,
         .patchMajor = 1,
         .patchBuild = 1001,
         .net = 1,
         .equal = 1,
         .err = 13},
        {.sysMajor = 3,
         .sysMinor = 2,
         .sysBuild = 1000,
         .patchMajor = 4,
         .patchBuild = 1001,
         .err = 20,
         .message = "extramsg=\"Please upgrade to KVX 4.0 first.\"\n"},
        {.sysMajor = 2,
         .sysBuild = 1000,
         .patchMajor = 4,
         .patchBuild = 1001,
         .err = 20,
         .message = "extramsg=\"Please upgrade to KVX 2.2 first.\"\n"},
        {.sysMajor = 2,
         .sysMinor = 1,
         .sysBuild = 1000,
         .patchMajor = 4,
         .patchBuild = 1001,
         .err = 20,
         .message = "extramsg=\"Please upgrade to KVX 4.0 first.\"\n"},
        {.sysMajor = 3,
         .sysMinor = 2,
         .sysBuild = 1000,
         .patchMajor = 4,
         .patchBuild = 1001,
         .net = 1},  // a network install skips the release rule
    };
    // The message and log files are removed before each row, since the checks below read their
    // presence and content as the result of this row alone.
    for (const auto &row : rows) {
        (void)unlink(UPDT_MESSAGE_FILE);
        (void)unlink(UPDT_LOG_FILE);
        UPDT_SYS_INFO s{};
        s.majorversion = row.sysMajor;
        s.minorversion = row.sysMinor;
        // Packed as in the readers: 3.2 becomes 302 and 2.0 becomes 200. The function gets the
        // struct ready filled, so the test has to keep this field in step with major and minor.
        s.version = row.sysMinor % 100 + row.sysMajor * 100;
        s.buildnumber = row.sysBuild;
        s.buildphase = 3;
        // The patch's packed version stays 0, so the expected results rest on its major version
        // and build number.
        UPDT_PATCH_VERSION p{};
        p.majorversion = row.patchMajor;
        p.minorversion = 1;
        p.buildphase = 2;
        p.buildnumber = row.patchBuild;
        testsupport::LogCapture log;
        int err = 0;
        std::string what = std::to_string(row.sysMajor) + "." + std::to_string(row.sysMinor) +
                           " build " + std::to_string(row.patchBuild);
        EXPECT_EQ(UPDTVersionCheck(&s, &p, row.net, row.equal, &err), row.err ? -1 : 0) << what;
        EXPECT_EQ(err, row.err) << what;
        EXPECT_EQ(Message(), row.message) << what;
        // An accepted update leaves exactly one line in the update log, while a refused one must
        // not even create the file.
        if (row.err == 0) {
            auto lines = testsupport::ReadLines(UPDT_LOG_FILE);
            ASSERT_EQ(lines.size(), 1u) << what;
            // Versions are written as major.minor.phase.build; the first row gives "4.0.3.1000 to
            // version 4.1.2.1001". What stands before the tab in the line is cut off before the
            // comparison.
            std::string expect = "\tUpgrade from version " + std::to_string(row.sysMajor) + "." +
                                 std::to_string(row.sysMinor) + ".3." +
                                 std::to_string(row.sysBuild) + " to version " +
                                 std::to_string(row.patchMajor) + ".1.2." +
                                 std::to_string(row.patchBuild);
            EXPECT_EQ(lines[0].substr(lines[0].find('\t')), expect);
        } else {
            EXPECT_FALSE(testsupport::Exists(UPDT_LOG_FILE)) << what;
        }
        // The expected line follows from the check that decided the row. The build is written as
        // 1000 in the patterns because every row uses that system build; a row with another one
        // needs a pattern of its own.
        const char *line = row.err == 10   ? "orgBuildNumber = 1000, newBuildNumber=[0-9]+"
                           : row.err == 13 ? "orgMajorVersion=[0-9]+, patch version: [0-9]+"
                           : row.err == 20 ? "orgKVXVersion=[0-9]+"
                                           : "orgBuildNumber = 1000, newBuildNumber=[0-9]+";
        EXPECT_TRUE(log.Has(std::string("updater:[0-9]+ ") + line)) << what;
    }
}

TEST(Analysis, SystemPartitionOfAModelWithoutRaid) {
    testsupport::Appliance appliance;
    testsupport::InstallGetKeyValue();
    appliance.Defaults({{"supportraid", "no"}});
    // The layout of partitions 1 and 3 of "/dev/hda", as the partitioning tool lists them.
    appliance.StandIn("/sbin/sfdisk", "cat \"/tmp/sfdisk.${3#-N}\" 2>/dev/null; exit 0");
    auto layout = [](const std::string &p1, const std::string &p3) {
        testsupport::WriteFile("/tmp/sfdisk.1", p1.empty() ? "" : "/dev/hda1 63 " + p1 + " 83 L\n");
        testsupport::WriteFile("/tmp/sfdisk.3", p3.empty() ? "" : "/dev/hda3 9 " + p3 + " 83 L\n");
    };
    // The need is the extract size plus 10240 KB, and it may equal the partition size: 2479803 +
    // 10240 = 2490043 passes, one more KB fails. Partition 3 counts as large from 1333332 sectors;
    // at 1333331, or when it is not listed, a line is logged and partition 1 counts with its real
    // size, 273042 / 2 = 136521 KB. An unlisted partition 1 is a refusal. Every row must set log,
    // since the loop reads its first character.
    struct {
        const char *p1, *p3;
        int64_t extract;
        int pass = 0;
        const char *log;
    } const rows[] = {
        // 4980087 sectors are 2490043 KB.
        {.p1 = "4980087", .p3 = "2000000", .extract = 2490043 - 10240, .pass = 1, .log = ""},
        {.p1 = "4980087",
         .p3 = "2000000",
         .extract = 2490043 - 10239,
         .log = "System Partition is not sufficient. \\(2490043 < 2490044\\)"},
        // An old partition 1 counts as 361431 KB when partition 3 is large.
        {.p1 = "273042", .p3 = "1333332", .extract = 361431 - 10240, .pass = 1, .log = ""},
        {.p1 = "530082",
         .p3 = "1333332",
         .extract = 361431 - 10239,
         .log = "System Partition is not sufficient.*"},
        {.p1 = "273042",
         .p3 = "1333331",
         .extract = 136521 - 10240,
         .pass = 1,
         .log = "System Partition is not resizeable. \\(1333331\\)"},
        {.p1 = "273042",
         .p3 = "",
         .extract = 1,
         .pass = 1,
         .log = "RCPartitionConfigs\\(/dev/hda3\\) failed"},
        {.p1 = "",
         .p3 = "2000000",
         .extract = 1,
         .log = "RCPartitionConfigs\\(/dev/hda1\\) failed"},
    };
    for (const auto &row : rows) {
        layout(row.p1, row.p3);
        testsupport::LogCapture log;
        EXPECT_EQ(UPDTSysPartSpaceCheck(row.extract), row.pass) << row.p1 << " " << row.extract;
        if (row.log[0] != '\0') {
            EXPECT_TRUE(log.Has(std::string("updater:[0-9]+ ") + row.log));
        }
    }
    EXPECT_EQ(UPDTSysPartSpaceCheck(INT64_MAX), 0) << "no overflow into a small need";
}

// On a RAID model the size is taken from "/dev/md0" itself and not from the partitioning tool. The
// call without a device has to come before the loop device is set up.
TEST(Analysis, SystemPartitionOfARaidModel) {
    testsupport::Appliance appliance;
    testsupport::InstallGetKeyValue();
    appliance.Defaults({{"supportraid", "yes"}});
    testsupport::LogCapture log;
    EXPECT_EQ(UPDTSysPartSpaceCheck(1), 0);
    EXPECT_TRUE(log.Has("updater:[0-9]+ Failed to open \\[/dev/md0\\]"));
    testsupport::LoopDevice md0("/dev/md0", 32, "");
    // Where no loop device can be had the rest is skipped, but the check of the missing device
    // above has already run.
    if (!md0.Ok()) GTEST_SKIP() << md0.Reason();
    // 32 MiB are 32768 KB, of which 10240 are kept free.
    EXPECT_EQ(UPDTSysPartSpaceCheck(22528), 1);
    EXPECT_EQ(UPDTSysPartSpaceCheck(22529), 0);
    EXPECT_TRUE(log.Has("updater:[0-9]+ System Partition is not sufficient. \\(32768 < 32769\\)"));
}

TEST(Analysis, MountOfTheRootPartition) {
    testsupport::LoopDevice md0("/dev/md0", 16, "ext4");
    if (!md0.Ok()) GTEST_SKIP() << md0.Reason();
    testsupport::LogCapture log;
    ASSERT_EQ(UPDTMountRootPartition("/dev/md0", "/tmpRoot"), 0);
    EXPECT_TRUE(testsupport::IsMounted("/tmpRoot"));
    // Mounting again succeeds without stacking a second mount: a single unmount below leaves the
    // folder unmounted.
    ASSERT_EQ(UPDTMountRootPartition("/dev/md0", "/tmpRoot"), 0);
    EXPECT_TRUE(log.Has("updater:[0-9]+ already mounted. dev=/dev/md0, path=/tmpRoot"));
    EXPECT_EQ(UPDTUmountForce("/tmpRoot"), 0);
    EXPECT_FALSE(testsupport::IsMounted("/tmpRoot"));
    EXPECT_NE(UPDTUmountForce("/tmpRoot"), 0) << "nothing mounted there";
    EXPECT_NE(UPDTMountRootPartition("/dev/nodisk", "/tmpRoot"), 0);
    EXPECT_TRUE(
        log.Has("updater:[0-9]+ mount root partition failed. devPath=/dev/nodisk, "
                "path=/tmpRoot"));
    // A regular file stands where a parent folder is needed, so creating the mount point fails
    // before any mount is tried.
    testsupport::WriteFile("/tmp/file", "");
    EXPECT_NE(UPDTMountRootPartition("/dev/md0", "/tmp/file/root"), 0);
    EXPECT_TRUE(log.Has("updater:[0-9]+ fail to make directory :/tmp/file/root"));
}

// A later message replaces the earlier one instead of being added to it. The percent sign must
// come out as written: taken as a printf format, "% o" would be a conversion.
TEST(Analysis, MessageFileKeepsOneLine) {
    UPDTMessageSet("first");
    UPDTMessageSet("second, 5 % of it");
    EXPECT_EQ(Message(), "extramsg=\"second, 5 % of it\"\n");
}

// The message file lies in /tmp, which every account can write: whatever an
// account put at its name first (a link to a file of root's, a dangling link,
// a fifo, a hard link, a folder or a file of its own) is neither read nor
// written through, nor kept: root's own file takes its place, with the
// message alone, which the account can read but not change.
TEST(Analysis, MessageFileTakesThePlaceOfWhatAnAccountPlanted) {
    // One victim serves all the plants and is checked after each, so a write that went through a
    // link shows up under the plant that led to it.
    const testsupport::Victim victim;
    for (testsupport::Plant plant : testsupport::kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        // Clears what the previous round left. remove_all is used because a plant may be a folder,
        // and it removes a link itself without following it.
        std::filesystem::remove_all(UPDT_MESSAGE_FILE);
        testsupport::PlantAt(plant, UPDT_MESSAGE_FILE, victim.Path());
        UPDTMessageSet("Please upgrade to KVX 4.0 first.");
        victim.ExpectKept();
        EXPECT_EQ(Message(), "extramsg=\"Please upgrade to KVX 4.0 first.\"\n");
        testsupport::ExpectRootsOwnFile(UPDT_MESSAGE_FILE);
        // Run with the account's rights, the lambda answers 0 when the file opens for reading and
        // refuses to open for writing; root's own rights would not show this.
        EXPECT_EQ(testsupport::AsAccount([] {
                      const int rd = open(UPDT_MESSAGE_FILE, O_RDONLY);
                      const bool ok = rd >= 0 && open(UPDT_MESSAGE_FILE, O_WRONLY) < 0;
                      if (rd >= 0) close(rd);
                      return ok ? 0 : 1;
                  }),
                  0);
    }
}
