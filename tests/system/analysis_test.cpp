// The updater run as a child on a simulated appliance: the refusals of the
// update mode's analysis and the disk-check mode, end to end.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "support/appliance.h"
#include "support/child.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/loop_device.h"
#include "support/syslog_capture.h"

using testsupport::KeyValues;
using testsupport::ReadFile;

namespace {

const char kPatchDir[] = "/volume1/upd@te";

// What one run starts from. The defaults describe an update that passes the analysis: the same
// model on both sides, 4.0 build 1000 installed and 4.1 build 1100 in the patch. A test changes
// only the value it is about, so a refusal can be traced to that value.
struct State {
    KeyValues defaults = {{"unique", "kvx_x86"}, {"supportraid", "yes"}};
    KeyValues system = {
        {"majorversion", "4"}, {"minorversion", "0"}, {"buildphase", "0"}, {"buildnumber", "1000"}};
    KeyValues patch = {{"unique", "kvx_x86"},          {"majorversion", "4"},
                       {"minorversion", "1"},          {"buildphase", "0"},
                       {"buildnumber", "1100"},        {"extractsize", "1000"},
                       {"packageextractsize", "1000"}, {"indexdbextractsize", "10"}};
    bool net = false;
};

// Replaces the value of a key that is already there. A key that is missing is not added and
// nothing reports it, so a misspelt key leaves the state as it was.
void Set(KeyValues *kv, const std::string &key, const std::string &value) {
    for (auto &p : *kv)
        if (p.first == key) p.second = value;
}

// Takes the whole entry out, so the file written from the list lacks the key instead of holding it
// with an empty value.
void Drop(KeyValues *kv, const std::string &key) {
    std::erase_if(*kv, [&](const auto &p) { return p.first == key; });
}

// What a reader of the progress file takes: the letter and the value.
std::string Progress() {
    std::string p = ReadFile("/tmp/update.progress");
    // The search starts at index 2 to pass over the colon after the letter: "A:-16:x" gives
    // "A:-16". Without a second colon the whole text is returned.
    return p.substr(0, p.find(':', 2));
}

std::string Message() {
    // A missing file and an empty one both give "", so expecting "" means that the user is told
    // nothing, whichever way the updater does it.
    return testsupport::Exists("/tmp/update.message") ? ReadFile("/tmp/update.message") : "";
}

// Files of the system installed on the disk's system partition.
void WriteDiskSystem(const std::string &dev, const KeyValues *version, const KeyValues &defaults) {
    testsupport::MakeDirs("/tmp/img");
    // The partition is mounted only while its files are written; the updater has to mount it by
    // itself at /tmpRoot.
    ASSERT_EQ(mount(dev.c_str(), "/tmp/img", "ext4", 0, nullptr), 0) << strerror(errno);
    (void)unlink("/tmp/img/etc.defaults/VERSION");
    // A null version leaves the disk without the file: the unlink above has removed the one an
    // earlier row wrote.
    if (version != nullptr) testsupport::WriteKeyValues("/tmp/img/etc.defaults/VERSION", *version);
    testsupport::WriteKeyValues("/tmp/img/etc.defaults/dravinfo.conf", defaults);
    ASSERT_EQ(umount("/tmp/img"), 0);
}

// An appliance with one 64 MiB volume that holds the patch directory, with the updater linked into
// it. Prepare writes the state and Run starts the child; RunUpdate does both. They are separate so
// that a test can alter the machine between the two.
class Analysis : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::InstallGetKeyValue();
        appliance_.Volume("/volume1", 64);
        // The script's only effect is a marker file, which shows afterwards whether the updater
        // got as far as running it.
        appliance_.PatchFile(kPatchDir, "uboot_do_upd.sh", "touch /tmp/uboot.ran\n");
        ASSERT_EQ(symlink(UPDATER_BINARY, (std::string(kPatchDir) + "/updater").c_str()), 0);
    }

    // Lays the state out; then the update runs from the patch directory.
    void Prepare(const State &s) {
        // Rows share one appliance, so the traces of the previous run go first; otherwise an old
        // message or marker could pass for a result of this run.
        for (const char *f : {"/tmp/update.message", "/tmp/update.progress",
                              "/var/log/dravupdate.log", "/tmp/uboot.ran"})
            (void)unlink(f);
        // The network flag is passed even when false, so that each call states the whole condition
        // of the machine and nothing carries over from an earlier one.
        appliance_.Defaults(s.defaults).SystemVersion(s.system).NetworkInstall(s.net);
        appliance_.Patch(kPatchDir, s.patch);
    }
    static testsupport::ChildResult Run() {
        return testsupport::RunChild({std::string(kPatchDir) + "/updater"});
    }
    testsupport::ChildResult RunUpdate(const State &s) {
        Prepare(s);
        return Run();
    }

    testsupport::Appliance appliance_;
};

}  // namespace

// Runs the update once for each row and compares the exit status, progress file, message file and
// log. Rows with code 0 must get past the analysis; the others must stop there with their own code
// and leave the boot partition as it was.
TEST_F(Analysis, RefusalsOfTheUpdateMode) {
    testsupport::LoopDevice md0("/dev/md0", 32, "ext4");  // 32768 KB of system partition
    if (!md0.Ok()) GTEST_SKIP() << md0.Reason();
    testsupport::LoopDevice boot("/dev/dravboot2", 8, "ext4");
    ASSERT_TRUE(boot.Ok()) << boot.Reason();
    // Taken once, before the first run. Refused rows compare against this same copy, so a change
    // made by an earlier row that passed would show up there too.
    const std::string bootImage = ReadFile(boot.Image());

    const char *kSysMsg =
        "extramsg=\"System volume is insufficient to extract upgrade patch, please backup all "
        "files and restore to factory default.\"\n";
    // One change to the default state and its expected outcome. The code is the exit status, and 0
    // stands for a passed analysis, after which the status is not checked. The log is a regular
    // expression placed after the "updater:[0-9]+ " prefix, so literal brackets in it are escaped.
    // For the small system partition, the logged need of 32769 KB is the extractsize 22529 plus
    // 10240, one more than the 32768 KB there are.
    struct Row {
        const char *what;
        std::function<void(State &)> change;
        int code = 0;
        const char *message = "";
        const char *log;
    } const rows[] = {
        {.what = "patch fits",
         .change = [](State &) {},
         .log = "orgBuildNumber = 1000, newBuildNumber=1100"},
        {.what = "model id in other case",
         .change = [](State &s) { Set(&s.patch, "unique", "KVX_X86"); },
         .log =
             "\\[CheckPackageSize\\] Find \\[1\\] internal volume, external volume count= \\[0\\]"},
        {.what = "patch without build number",
         .change = [](State &s) { Drop(&s.patch, "buildnumber"); },
         .code = 7,
         .log = "Fail to read new build number"},
        {.what = "patch without model id",
         .change = [](State &s) { Drop(&s.patch, "unique"); },
         .code = 9,
         .log = "fail to analyze, error = 9, .*"},
        {.what = "system partition too small",
         .change = [](State &s) { Set(&s.patch, "extractsize", "22529"); },
         .code = 16,
         .message = kSysMsg,
         .log = "System Partition is not sufficient. \\(32768 < 32769\\)"},
        {.what = "installed version unreadable",
         .change = [](State &s) { Drop(&s.system, "buildnumber"); },
         .code = 6,
         .log = "fail to read buildnumber in ///etc.defaults/VERSION"},
        {.what = "installed model unreadable",
         .change = [](State &s) { Drop(&s.defaults, "unique"); },
         .code = 8,
         .log = "fail to read company in ///etc.defaults/dravinfo.conf"},
        {.what = "major version 1",
         .change = [](State &s) { Set(&s.patch, "majorversion", "1"); },
         .code = 13,
         .log = "orgMajorVersion=4, patch version: 1"},
        {.what = "installed 3.2",
         .change =
             [](State &s) {
                 // The log shows the release as major times 100 plus minor: 3.2 gives 302, and 2.0
                 // in the next row gives 200. Both end in code 20, but the message names a
                 // different release to install first.
                 Set(&s.system, "majorversion", "3");
                 Set(&s.system, "minorversion", "2");
             },
         .code = 20,
         .message = "extramsg=\"Please upgrade to KVX 4.0 first.\"\n",
         .log = "orgKVXVersion=302"},
        {.what = "installed 2.0",
         .change = [](State &s) { Set(&s.system, "majorversion", "2"); },
         .code = 20,
         .message = "extramsg=\"Please upgrade to KVX 2.2 first.\"\n",
         .log = "orgKVXVersion=200"},
        {.what = "same build",
         .change = [](State &s) { Set(&s.patch, "buildnumber", "1000"); },
         .code = 10,
         .log = "orgBuildNumber = 1000, newBuildNumber=1000"},
        {.what = "another model",
         .change = [](State &s) { Set(&s.patch, "unique", "kvx_arm"); },
         .code = 12,
         .log = "Org Unique = \\[kvx_x86\\], New Unique=\\[kvx_arm\\]"},
        // Twice 102400 KB are 204800 KB: more than the 64 MiB volume has, and 201.00 MB.
        {.what = "no room for the packages",
         .change = [](State &s) { Set(&s.patch, "packageextractsize", "102400"); },
         .code = 16,
         .message = "extramsg=\"Insufficient capacity for update. Please make sure the volume has "
                    "at least "
                    "201.00 MB available.\"\n",
         .log = "CheckPackageSize, err=-1"},
        // A network install skips the release rule and finds no system on the empty disk.
        {.what = "network install, installed 3.2",
         .change =
             [](State &s) {
                 // The same 3.2 that is refused with 20 above; only the network flag differs. The
                 // system is now looked for under /tmpRoot, where the empty md0 is mounted,
                 // instead of under the running root.
                 s.net = true;
                 Set(&s.system, "majorversion", "3");
                 Set(&s.system, "minorversion", "2");
             },
         .log = "fail to read company in /tmpRoot//etc.defaults/dravinfo.conf"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh state for each row keeps one row's change out of the next.
        State s;
        row.change(s);
        // The capture is set up before the child starts and is new for each row, so a matching
        // line cannot come from an earlier run.
        testsupport::SyslogCapture syslog;
        auto r = RunUpdate(s);
        // A passed analysis lets the road go on to the boot partition, which
        // these fixtures lack; only the analysis' own outcome is checked here.
        if (row.code != 0) {
            EXPECT_EQ(r.status, row.code);
        }
        EXPECT_EQ(Message(), row.message);
        EXPECT_TRUE(syslog.Has(std::string("updater:[0-9]+ ") + row.log));
        EXPECT_FALSE(testsupport::IsMounted("/tmpRoot"));
        if (row.code == 0) {
            // The letter in the progress file tells the stage. Any letter but A means that the
            // analysis was left behind, even if a later stage then failed.
            EXPECT_NE(Progress().substr(0, 2), "A:") << "the road went past the analysis";
            EXPECT_FALSE(syslog.Has(".*fail to analyze.*"));
            continue;
        }
        // The refusal's code appears negated here: code 16 reads "A:-16". The same number must be
        // in both log lines below and in the exit status.
        EXPECT_EQ(Progress(), "A:-" + std::to_string(row.code));
        EXPECT_TRUE(syslog.Has(
            "updater:[0-9]+ fail to analyze, error = " + std::to_string(row.code) + ", .*"));
        EXPECT_TRUE(syslog.Has("updater:[0-9]+ Failed to accomplish the update! \\(errno = " +
                               std::to_string(row.code) + "\\)"));
        // Nothing after the analysis ran: no boot-loader script, the boot partition untouched.
        EXPECT_FALSE(testsupport::Exists("/tmp/uboot.ran"));
        EXPECT_FALSE(testsupport::IsMounted("/tmp/bootmnt"));
        // Compared as a bool, so that a mismatch does not print two 8 MiB images.
        EXPECT_TRUE(ReadFile(boot.Image()) == bootImage);
    }
}

// The same package size of 102400 that is refused with 16 when the volume is writable. With no
// internal volume to take packages, the size check must report err=0 and the update must go on.
TEST_F(Analysis, PackagesNeedNoRoomWithoutAnInternalVolume) {
    testsupport::LoopDevice md0("/dev/md0", 32, "");
    if (!md0.Ok()) GTEST_SKIP() << md0.Reason();
    // Two external volumes of 1 MiB, far too small for the packages: counting either one as a
    // place for them would bring the refusal back.
    testsupport::MountTmpfs("usb", "/volumeUSB1/usbshare", 1);
    testsupport::MountTmpfs("sata", "/volumeSATA1/satashare", 1);
    State s;
    Set(&s.patch, "packageextractsize", "102400");
    // Must come before the remount, because it writes the patch into a directory on /volume1.
    Prepare(s);
    // The patch's own volume turns read-only: no internal volume can take packages.
    ASSERT_EQ(mount(nullptr, "/volume1", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << strerror(errno);
    testsupport::SyslogCapture syslog;
    (void)Run();
    EXPECT_NE(Progress().substr(0, 2), "A:") << "the road went past the analysis";
    EXPECT_EQ(Message(), "");
    EXPECT_TRUE(syslog.Has("updater:[0-9]+ CheckPackageSize, err=0"));
    // The line that counts internal volumes must be absent altogether, not merely show a count of
    // 0.
    EXPECT_FALSE(syslog.Has(".*Find \\[[0-9]+\\] internal volume.*"));
}

// The counterpart of the network install row above, where an empty but mountable disk passes. Here
// the mount itself fails, which ends the analysis with code 5 before the boot-loader script can
// run.
TEST_F(Analysis, NetworkInstallWithAnUnmountableDisk) {
    testsupport::LoopDevice md0("/dev/md0", 32, "");  // no file system
    if (!md0.Ok()) GTEST_SKIP() << md0.Reason();
    State s;
    s.net = true;
    testsupport::SyslogCapture syslog;
    auto r = RunUpdate(s);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(Progress(), "A:-5");
    EXPECT_TRUE(syslog.Has("updater:[0-9]+ fail to mount root partition at /tmpRoot"));
    EXPECT_FALSE(testsupport::IsMounted("/tmpRoot"));
    EXPECT_FALSE(testsupport::Exists("/tmp/uboot.ran"));
}

// Runs the updater with -d, which compares a patch with the system on md0 and answers through its
// exit status. The rule on builds is looser than in the update mode: an equal build, 1000 against
// 1000, gives 0 here but 10 there, and only an older one such as 999 is refused with 10.
TEST(DiskCheck, PatchAgainstTheSystemOnTheDisk) {
    testsupport::LoopDevice md0("/dev/md0", 16, "ext4");
    if (!md0.Ok()) GTEST_SKIP() << md0.Reason();
    testsupport::InstallGetKeyValue();
    testsupport::Appliance appliance;
    // The running system's defaults carry no model id; the id to compare with is the one
    // WriteDiskSystem puts on the disk.
    appliance.NetworkInstall().Defaults({{"supportraid", "yes"}});
    const char *dir = "/tmp/upd@te";
    // The status is compared in every row, 0 included. Only the system and patch lists of the
    // state are used in this test. For a patch without a model id the expected log line is just
    // the updater's start message, so status 9 alone shows the reason.
    struct Row {
        const char *what;
        std::function<void(State &)> change;
        bool diskHasVersion = false;
        int status = 0;
        const char *log;
    } const rows[] = {
        {.what = "patch newer",
         .change = [](State &) {},
         .diskHasVersion = true,
         .log = "orgBuildNumber = 1000, newBuildNumber=1100"},
        {.what = "patch equal",
         .change = [](State &s) { Set(&s.patch, "buildnumber", "1000"); },
         .diskHasVersion = true,
         .log = "orgBuildNumber = 1000, newBuildNumber=1000"},
        {.what = "patch older",
         .change = [](State &s) { Set(&s.patch, "buildnumber", "999"); },
         .diskHasVersion = true,
         .status = 10,
         .log = "orgBuildNumber = 1000, newBuildNumber=999"},
        {.what = "major version 1",
         .change = [](State &s) { Set(&s.patch, "majorversion", "1"); },
         .diskHasVersion = true,
         .status = 13,
         .log = "orgMajorVersion=4, patch version: 1"},
        {.what = "bad VERSION",
         .change = [](State &s) { Set(&s.patch, "buildnumber", "0"); },
         .diskHasVersion = true,
         .status = 7,
         .log = "bad buildnumber or version of patch in \\[/tmp/upd@te/VERSION\\]: 0, 4, 1"},
        {.what = "missing VERSION",
         .change = [](State &s) { s.patch.clear(); },
         .diskHasVersion = true,
         .status = 7,
         .log = "the file \\[/tmp/upd@te/VERSION\\]"},
        {.what = "patch without model id",
         .change = [](State &s) { Drop(&s.patch, "unique"); },
         .diskHasVersion = true,
         .status = 9,
         .log = "Start of the updater\\.\\.\\."},
        {.what = "disk without version file",
         .change = [](State &) {},
         .log = "fail to read major version in /tmpRoot//etc.defaults/VERSION"},
        // A disk is checked as a network install: an old release on it is no refusal.
        {.what = "disk holds 3.2",
         .change =
             [](State &s) {
                 Set(&s.system, "majorversion", "3");
                 Set(&s.system, "minorversion", "2");
             },
         .diskHasVersion = true,
         .log = "orgBuildNumber = 1000, newBuildNumber=1100"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        State s;
        row.change(s);
        // Written anew for each row, since all rows share one md0 and the version file may have to
        // change or disappear.
        WriteDiskSystem("/dev/md0", row.diskHasVersion ? &s.system : nullptr,
                        {{"unique", "kvx_x86"}});
        (void)unlink("/tmp/upd@te/VERSION");
        // An empty list means no VERSION file at all: the old one was removed just above and none
        // is written in its place.
        if (!s.patch.empty()) appliance.Patch(dir, s.patch);
        testsupport::SyslogCapture syslog;
        auto r = testsupport::RunChild({UPDATER_BINARY, "-d", dir});
        EXPECT_EQ(r.status, row.status);
        EXPECT_TRUE(syslog.Has(std::string("updater:[0-9]+ ") + row.log));
        EXPECT_FALSE(testsupport::IsMounted("/tmpRoot"));
    }
}

// A missing device node and a device without a file system must look the same to the caller:
// status 5 and the same two log lines.
TEST(DiskCheck, SystemPartitionThatCannotBeMounted) {
    testsupport::InstallGetKeyValue();
    testsupport::Appliance appliance;
    // The unchanged default patch is valid, so the failed mount is the only reason left for a
    // refusal.
    appliance.NetworkInstall()
        .Defaults({{"supportraid", "yes"}})
        .Patch("/tmp/upd@te", State().patch);
    for (bool node : {false, true}) {
        SCOPED_TRACE(node ? "no file system" : "no device node");
        // Stays empty in the first round, so that the updater runs before this test has made any
        // /dev/md0; the second round attaches a blank device.
        std::unique_ptr<testsupport::LoopDevice> md0;
        if (node) {
            md0 = std::make_unique<testsupport::LoopDevice>("/dev/md0", 16, "");
            if (!md0->Ok()) GTEST_SKIP() << md0->Reason();
        }
        testsupport::SyslogCapture syslog;
        auto r = testsupport::RunChild({UPDATER_BINARY, "-d", "/tmp/upd@te"});
        EXPECT_EQ(r.status, 5);
        EXPECT_TRUE(syslog.Has("updater:[0-9]+ fail to mount root partition at /tmpRoot"));
        EXPECT_TRUE(
            syslog.Has("updater:[0-9]+ mount root partition failed. devPath=/dev/md0, "
                       "path=/tmpRoot"));
        EXPECT_FALSE(testsupport::IsMounted("/tmpRoot"));
    }
}
