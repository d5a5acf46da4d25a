// Disk facts: sizes of real and simulated devices and of an empty slot, the
// sysfs answers (model, running state, SoC driver, SAS protocol), the dd run
// that may be ended, and the list of swap disks.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cxx/caches.h"
#include "drav_disk.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/loop_device.h"
#include "support/planted.h"
#include "support/update_fixture.h"
#include "support/wait.h"

using testsupport::MakeDirs;
using testsupport::WriteFile;

namespace {

// A UNIX socket bound at the path: opening it fails with ENXIO, as an empty
// disk slot's node does.
int SocketAt(const std::string &path) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0) << path;
    return s;
}

std::string InfoKey(const std::string &key) {
    char value[256] = {};
    int rc = QLIBCFileGetKeyValue("/etc/dravinfo.conf", key.c_str(), value, sizeof(value), 0);
    return rc > 0 ? value : "<absent>";
}

}  // namespace

TEST(DiskInfo, SizesOfALoopDevice) {
    testsupport::LoopDevice loop("/dev/sdx", 4, "");
    if (!loop.Ok()) GTEST_SKIP() << loop.Reason();
    uint64_t sectors = 0, mib = 0;
    EXPECT_EQ(DRAVDiskSizeGet("/dev/sdx", &sectors), 1);
    EXPECT_EQ(sectors, 8192u);
    EXPECT_EQ(DRAVDiskIsExist("/dev/sdx"), 1);
    EXPECT_EQ(DRAVDiskUSBGetInfo("sdx", &mib), 0);
    EXPECT_EQ(mib, 4u);
    // A regular file is no block device: the size request fails.
    WriteFile("/dev/sdw", "");
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVDiskSizeGet("/dev/sdw", &sectors), -1);
    EXPECT_TRUE(log.Has(".*Failed to ioctl /dev/sdw, errno=.*"));
    EXPECT_EQ(DRAVDiskIsExist("/dev/sdw"), 0);
    EXPECT_EQ(DRAVDiskIsExist("/dev/nothing"), 0);
    EXPECT_TRUE(log.Has(".*Failed to open /dev/nothing, errno=No such file or directory"));
    EXPECT_EQ(DRAVDiskUSBGetInfo("sdw", &mib), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x6C00);
    EXPECT_EQ(mib, 0u);
}

TEST(DiskInfo, SizesOfATwoTerabyteDiskAndAnEmptySlot) {
    testsupport::MachineFixture machine;
    WriteFile("/dev/sdy", "");
    MakeDirs("/.machine-fixture/md/sdy");
    WriteFile("/.machine-fixture/md/sdy/size", "2000398934016\n");
    uint64_t sectors = 0, mib = 0;
    ASSERT_EQ(DRAVDiskSizeGet("/dev/sdy", &sectors), 1);
    EXPECT_EQ(sectors, 3907029168u);
    ASSERT_EQ(DRAVDiskUSBGetInfo("sdy", &mib), 0);
    EXPECT_EQ(mib, 1907729u);

    int s = SocketAt("/dev/sdz");
    testsupport::LogCapture log;
    sectors = 7;
    EXPECT_EQ(DRAVDiskSizeGet("/dev/sdz", &sectors), 0);
    EXPECT_EQ(sectors, 7u);
    EXPECT_EQ(DRAVDiskIsExist("/dev/sdz"), 0);
    EXPECT_FALSE(log.Has(".*sdz.*")) << "an empty slot is no error";
    EXPECT_EQ(DRAVDiskUSBGetInfo("sdz", &mib), -1);
    EXPECT_EQ(DRAVDiskIsExist(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(DRAVDiskSizeGet(nullptr, &sectors), -1);
    EXPECT_EQ(DRAVDiskUSBGetInfo(nullptr, &mib), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    close(s);
}

TEST(DiskInfo, RunningStateOfOneDeviceNameOnly) {
    testsupport::Appliance appliance;
    testsupport::CoverWithTmpfs("/sys");
    // Each says "running": the disk, and what "/dev/.", "/dev/.." and "/dev/a/b" would reach.
    for (const char *dir :
         {"/sys/block/sda/device", "/sys/block/device", "/sys/device", "/sys/block/a/b/device"}) {
        MakeDirs(dir);
        WriteFile(std::string(dir) + "/state", "running\n");
    }
    EXPECT_EQ(DRAVDiskIsDeviceRunning("/dev/sda"), 1);
    for (const char *path : {"/dev/.", "/dev/..", "/dev/a/b", "/dev/", "sda"}) {
        SCOPED_TRACE(path);
        testsupport::LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVDiskIsDeviceRunning(path), 0);
        EXPECT_EQ(QLIBCErrGet(), 0x0D00);
        EXPECT_EQ(log.Texts().size(), 1u);
    }
}

TEST(DiskInfo, SysfsAnswers) {
    testsupport::Appliance appliance;
    testsupport::CoverWithTmpfs("/sys/block");
    testsupport::CoverWithTmpfs("/sys/class");
    const std::string marvell = "mvSata\n", ahci = "ahci\n", empty = "", cut = "mvS";
    testsupport::SysDisk("sda", "WD20EARS-00MVWB0\n", "running\n", &marvell);
    testsupport::SysDisk("sdb", "ST2000\n", "offline\n", &ahci);
    testsupport::SysDisk("sdc", "", "running", &empty);
    testsupport::SysDisk("sdd", "X", "", &cut);
    testsupport::SysDisk("sde", "Y", "running\n", nullptr);
    testsupport::SasEndDevice("sdc", 1, "ssp");
    testsupport::SasEndDevice("sdd", 2, "sata");
    testsupport::SasEndDevice("sde", 3, "smp");
    struct {
        const char *dev;
        const char *model = nullptr;  // nullptr: DRAVDiskLnxDiskGetModel fails
        int running = 0, mv = 0, protocol = 0;
    } const rows[] = {
        {.dev = "/dev/sda", .model = "WD20EARS-00MVWB0", .running = 1, .mv = 1},
        {.dev = "/dev/sdb", .model = "ST2000"},
        {.dev = "/dev/sdc",
         .running = 1,
         .protocol = 2},  // an empty proc_name line names no driver
        {.dev = "/dev/sdd",
         .model = "X",
         .mv = 1,
         .protocol = 1},  // the start of "mvSata" is a match
        {.dev = "/dev/sde", .model = "Y", .running = 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.dev);
        char model[128] = "old";
        EXPECT_EQ(DRAVDiskLnxDiskGetModel(row.dev, model, sizeof(model)),
                  row.model != nullptr ? 0 : -1);
        if (row.model != nullptr) {
            EXPECT_STREQ(model, row.model);
        }
        EXPECT_EQ(DRAVDiskIsDeviceRunning(row.dev), row.running);
        EXPECT_EQ(DRAVDiskIsMvSocDriver(row.dev), row.mv);
        EXPECT_EQ(DRAVDiskIsMvSocDriver(row.dev + 5), row.mv);
        EXPECT_EQ(DRAVDiskSCSIProtocolGet(row.dev), row.protocol);
        EXPECT_EQ(DRAVDiskSCSIProtocolGet(row.dev + 5), row.protocol);
    }
    // Names that would reach elsewhere: not "/dev/<name>", or glob characters.
    for (const char *odd : {"sda", "/dev/", "/dev/../block/sda", "/dev/sd?"})
        EXPECT_EQ(DRAVDiskIsDeviceRunning(odd), 0) << odd;
    EXPECT_EQ(DRAVDiskIsMvSocDriver("/dev/sd?"), 0);
    EXPECT_EQ(DRAVDiskSCSIProtocolGet("sd[cd]"), 0);
    EXPECT_EQ(DRAVDiskSCSIProtocolGet(nullptr), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVDiskIsMvSocDriver(nullptr), -1);
    EXPECT_TRUE(log.Has(".*Bad parameter"));
    char model[8];
    EXPECT_EQ(DRAVDiskLnxDiskGetModel("/dev/sdq", model, sizeof(model)), -1);
    EXPECT_TRUE(log.Has(".*Failed to open /dev/sdq. 2 \\(No such file or directory\\)"));
    EXPECT_EQ(DRAVDiskLnxDiskGetModel("/dev/sda", model, 0), -1);
    EXPECT_TRUE(log.Has(".*Bad parameters\\."));
    // The model is cut to the buffer.
    ASSERT_EQ(DRAVDiskLnxDiskGetModel("/dev/sda", model, sizeof(model)), 0);
    EXPECT_STREQ(model, "WD20EAR");
    // SAS models never use the SoC driver.
    appliance.Defaults({{"supportsas", "yes"}});
    qlibc::info::ResetCaches();
    EXPECT_EQ(DRAVDiskIsMvSocDriver("/dev/sda"), 0);
}

TEST(DiskInfo, DdRunIsEndedOnlyWhenItIsOurs) {
    testsupport::RunningChild ddRun([] {
        return testsupport::Exec({"/bin/dd", "if=/dev/zero", "of=/dev/null"});
    });
    testsupport::RunningChild sleepRun([] { return testsupport::Exec({"/bin/sleep", "30"}); });
    const pid_t dd = ddRun.Pid(), sleeper = sleepRun.Pid();
    ASSERT_GT(dd, 0);
    ASSERT_GT(sleeper, 0);
    // Until the children have replaced themselves, their comm is the test's.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        return testsupport::ReadFile("/proc/" + std::to_string(dd) + "/comm") == "dd\n" &&
               testsupport::ReadFile("/proc/" + std::to_string(sleeper) + "/comm") == "sleep\n";
    }));
    testsupport::LogCapture log;
    // Not a dd.
    WriteFile("/tmp/dravdd.sdk." + std::to_string(sleeper), "1/2\n");
    EXPECT_EQ(DRAVDiskDDKill("/dev/sdk"), -1);
    EXPECT_TRUE(
        log.Has(".*failed to kill " + std::to_string(sleeper) + ", errno=Operation not permitted"));
    unlink(("/tmp/dravdd.sdk." + std::to_string(sleeper)).c_str());
    // A symlink in place of the file, and another owner's file: no run of
    // root's, nothing to end.
    const std::string ddFile = "/tmp/dravdd.sdk." + std::to_string(dd);
    WriteFile("/tmp/elsewhere", "1/2\n");
    ASSERT_EQ(symlink("/tmp/elsewhere", ddFile.c_str()), 0);
    EXPECT_EQ(DRAVDiskDDKill("sdk"), 0);
    unlink(ddFile.c_str());
    WriteFile(ddFile, "1/2\n");
    ASSERT_EQ(chown(ddFile.c_str(), 1000, 1000), 0);
    EXPECT_EQ(DRAVDiskDDKill("sdk"), 0);
    EXPECT_EQ(kill(dd, 0), 0) << "still running";
    EXPECT_EQ(kill(sleeper, 0), 0) << "still running";
    // Root's own regular file naming a dd: ended, but only for its own disk
    // (glob characters in a name match nothing else).
    ASSERT_EQ(chown(ddFile.c_str(), 0, 0), 0);
    EXPECT_EQ(DRAVDiskDDKill("sd?"), 0);
    EXPECT_EQ(DRAVDiskDDKill("sd[k]"), 0);
    EXPECT_EQ(kill(dd, 0), 0) << "still running";
    EXPECT_EQ(DRAVDiskDDKill("sdk"), 0);
    EXPECT_EQ(ddRun.Wait(), 128 + SIGKILL);
    // The run is gone: its file goes at the next search, nothing to end.
    EXPECT_EQ(DRAVDiskDDKill("sdk"), 0);
    EXPECT_FALSE(testsupport::Exists(ddFile));
    EXPECT_EQ(DRAVDiskDDKill(nullptr), -1);
}

TEST(DiskInfo, SwapList) {
    testsupport::Appliance appliance;
    appliance.Defaults(
        {{"internalportcfg", "0xF"}, {"esataportcfg", "0x10"}, {"usbportcfg", "0x100"}});
    appliance.Info({{"swap_disks", "1 2"}, {"other", "x"}});
    // The first query finds no copy under "/tmp" and reads the file once.
    EXPECT_EQ(DRAVDiskIsAssignedToSwap("sdb"), 1);
    EXPECT_EQ(testsupport::ReadFile("/tmp/swap_disks"), "1 2");
    EXPECT_EQ(DRAVDiskIsAssignedToSwap("/dev/sdc3"), 0);
    EXPECT_EQ(DRAVDiskIsAssignedToSwap("sde"), 0) << "eSATA";
    ASSERT_EQ(DRAVDiskAssignToSwap("/dev/sdc", DISK_SWAP_ADD), 0);
    EXPECT_EQ(InfoKey("swap_disks"), "1 2 3");
    EXPECT_EQ(testsupport::ReadFile("/tmp/swap_disks"), "1 2 3");
    EXPECT_EQ(DRAVDiskIsAssignedToSwap("sdc"), 1);
    ASSERT_EQ(DRAVDiskAssignToSwap("sdc", DISK_SWAP_ADD), 0) << "listed once";
    EXPECT_EQ(InfoKey("swap_disks"), "1 2 3");
    ASSERT_EQ(DRAVDiskAssignToSwap("sda", 7), 0) << "another operation changes nothing";
    EXPECT_EQ(InfoKey("swap_disks"), "1 2 3");
    for (const char *disk : {"sda", "sdb"}) ASSERT_EQ(DRAVDiskAssignToSwap(disk, 1), 0);
    EXPECT_EQ(InfoKey("swap_disks"), "3");
    ASSERT_EQ(DRAVDiskAssignToSwap("sdc", DISK_SWAP_REMOVE), 0);
    EXPECT_EQ(InfoKey("swap_disks"), "<absent>");
    EXPECT_EQ(InfoKey("other"), "x");
    // The copy went with the key, and the file is not asked again: "missing".
    EXPECT_FALSE(testsupport::Exists("/tmp/swap_disks"));
    EXPECT_EQ(DRAVDiskIsAssignedToSwap("sdc"), 2);
    EXPECT_EQ(DRAVDiskAssignToSwap("sde", DISK_SWAP_ADD), -1) << "not internal";
    EXPECT_EQ(DRAVDiskAssignToSwap(nullptr, DISK_SWAP_ADD), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVDiskAssignToSwap("hda", DISK_SWAP_ADD), -1);
    EXPECT_TRUE(log.Has(".*Failed to parse disk hda topology"));
    EXPECT_EQ(DRAVDiskIsAssignedToSwap("hda"), -1);
}

// The swap list emptied takes away root's own copy of it in /tmp only: what
// an account left at the copy's name is its own, and stays.
TEST(DiskInfo, TheSwapListsCopyGoesOnlyAsRootsOwn) {
    testsupport::Appliance appliance;
    appliance.Defaults(
        {{"internalportcfg", "0xF"}, {"esataportcfg", "0x10"}, {"usbportcfg", "0x100"}});
    const testsupport::Victim victim;
    for (testsupport::Plant plant : testsupport::kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        appliance.Info({{"swap_disks", "3"}});
        std::filesystem::remove_all("/tmp/swap_disks");
        testsupport::PlantAt(plant, "/tmp/swap_disks", victim.Path());
        struct stat planted, st;
        ASSERT_EQ(lstat("/tmp/swap_disks", &planted), 0);
        ASSERT_EQ(DRAVDiskAssignToSwap("sdc", DISK_SWAP_REMOVE), 0);
        EXPECT_EQ(InfoKey("swap_disks"), "<absent>");
        ASSERT_EQ(lstat("/tmp/swap_disks", &st), 0) << "the account's entry is its own";
        EXPECT_EQ(st.st_ino, planted.st_ino);
        victim.ExpectKept();
    }
}

namespace {

// Child i of a crowd: the even ones add disk sda, sdb, ... to the swap, the odd
// ones set key0, key1, ...; 0 when it succeeded.
int SwapOrKeyChange(int i) {
    if (i % 2 == 0) {
        const std::string disk = std::string("sd") + static_cast<char>('a' + i / 2);
        return DRAVDiskAssignToSwap(disk.c_str(), DISK_SWAP_ADD) == 0 ? 0 : 1;
    }
    const std::string key = "key" + std::to_string(i / 2);
    return QLIBCINFOSetKeyValue(key.c_str(), "v") == 0 ? 0 : 1;
}

}  // namespace

TEST(DiskInfo, SwapChangesLoseNoOtherKey) {
    testsupport::Appliance appliance;
    appliance.Defaults({{"internalportcfg", "0xFF"}, {"usbportcfg", "0x100"}});
    appliance.Info({{"keep", "1"}});
    // Eight swap changes and eight other keys, all at once.
    EXPECT_EQ(testsupport::InChildrenAtOnce(16, SwapOrKeyChange), std::vector<int>(16, 0));
    std::string swap = InfoKey("swap_disks");
    for (int slot = 1; slot <= 8; ++slot)
        EXPECT_NE((" " + swap + " ").find(" " + std::to_string(slot) + " "), std::string::npos)
            << swap;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(InfoKey("key" + std::to_string(i)), "v");
    EXPECT_EQ(InfoKey("keep"), "1");
}
