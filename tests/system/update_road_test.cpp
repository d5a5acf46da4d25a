// The whole update road: the updater program run on a simulated appliance with
// a real boot partition (an ext2 image as "/dev/dravboot2"), a real patch and
// stand-ins for the flash tool, cksum and the key reader. One row per end state.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "support/fork_child.h"
#include "support/drav_fixture.h"
#include "support/appliance.h"
#include "support/child.h"
#include "support/files.h"
#include "support/kill_moments.h"
#include "support/loop_device.h"
#include "support/syslog_capture.h"
#include "support/update_fixture.h"
#include "support/wait.h"
#include "updater/checksum/checksum.h"

using testsupport::FileMap;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const std::string kPatch = "/volume1/upd@te";
const std::string kUpdater = kPatch + "/updater";
const char *const kImages[] = {"zImage",   "rd.gz",   "vender", "grub_cksum.drav",
                               "hda1.tgz", "updater", "VERSION"};

// What a row changes in the appliance before the run.
struct Scene {
    FileMap patch;                   // patch files (name -> content); "" removes a file
    FileMap oldBoot;                 // the boot partition before the run
    unsigned bootMiB = 16;           // its size
    std::string xzMode;              // "", "fail" or "kill": what the decompressor does halfway
    std::string biosMachine = "95";  // the machine's BIOS version (the image's is 95)
    bool efi = false;
    bool bootDevice = true;  // "/dev/dravboot2" exists
    int indexdbKB = 0;       // indexdbextractsize: large values leave no room to decompress
    std::string buildnumber = "3701";
    bool wrongSum = false;  // the checksum line of rd.gz has a wrong crc
    bool lockHeld = false;  // another program holds the boot semaphore at the start
    bool netInstall = false;
    testsupport::KeyValues version;  // keys of the patch's VERSION that differ
    unsigned systemMiB = 24;         // the system partition ("/dev/md0")
};

// Another program of the appliance that holds the boot semaphore until
// Release(); the kernel gives it back when the holder exits.
class LockHolder : public testsupport::HoldingChild {
  public:
    LockHolder()
        : HoldingChild([] {
              int id = semget(0x16550646, 1, IPC_CREAT | IPC_EXCL | 0666);
              if (id >= 0)
                  semctl(id, 0, SETVAL, 1);
              else
                  id = semget(0x16550646, 1, 0666);
              struct sembuf take = {0, -1, SEM_UNDO};
              return semop(id, &take, 1) == 0;
          }) {
        if (!Held()) ADD_FAILURE() << "the holder did not take the lock";
    }
};

struct Expect {
    int exitStatus = 0;
    std::string progress;
    enum { kOld, kNew, kCustom } boot;
    bool backup = false;                // "dravb@ckup" stays on the volume
    std::set<std::string> staged = {};  // staged names on the volume
    std::string lastLogLine;
};

struct Row {
    const char *name;
    std::vector<std::string> args = {};
    std::function<void(Scene &)> change = nullptr;
    Expect expect = {};
    // Further checks of the row, given the boot partition's files after the run.
    std::function<void(const FileMap &boot, const Scene &)> check = nullptr;
};

void PrintTo(const Row &row, std::ostream *os) {
    *os << row.name;
}

std::vector<std::string> seen_;  // the progress values of the last run

// Every mount of this namespace, as "device on mount point"; what the updater
// mounts must be gone again when it ends, whichever way it ended.
std::multiset<std::string> MountTable() {
    std::multiset<std::string> mounts;
    for (const std::string &line : testsupport::ReadLines("/proc/self/mountinfo")) {
        std::istringstream fields(line);
        std::string id, parent, devno, root, at, word;
        fields >> id >> parent >> devno >> root >> at;
        while (fields >> word && word != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        mounts.insert(source + " on " + at);
    }
    return mounts;
}

// The names whose contents differ, are missing or are extra; "" when the same.
std::string Differences(const FileMap &got, const FileMap &want) {
    std::string d;
    for (const auto &[name, content] : want) {
        auto it = got.find(name);
        if (it == got.end())
            d += " missing:" + name;
        else if (it->second != content)
            d += " differs:" + name;
    }
    for (const auto &[name, content] : got)
        if (!want.count(name)) d += " extra:" + name;
    return d;
}

const std::string kSuccess = "Congratulation!! The update has been completed!!";
std::string Failed(int code) {
    return "Failed to accomplish the update! (errno = " + std::to_string(code) + ")";
}

// A tar of a few hundred KB whose size is a whole number of KB, so that half
// of it is exactly half of extractsize.
std::string MakeSystemArchive(std::string *pTar) {
    testsupport::MakeDirs("/tmp/sysroot/etc");
    WriteFile("/tmp/sysroot/etc/os-release", "KVX 4.1\n");
    WriteFile("/tmp/sysroot/kernel.bin", testsupport::RandomBytes(300 * 1024, 7));
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + " of the new system\n";
    WriteFile("/tmp/sysroot/etc/notes", text);
    auto r =
        testsupport::RunChild({"/bin/tar", "-cf", "/tmp/system.tar", "-C", "/tmp/sysroot", "."});
    EXPECT_EQ(r.status, 0) << r.err;
    r = testsupport::RunChild({"/usr/bin/xz", "-k", "-f", "-0", "/tmp/system.tar"});
    EXPECT_EQ(r.status, 0) << r.err;
    *pTar = ReadFile("/tmp/system.tar");
    return ReadFile("/tmp/system.tar.xz");
}

// The decompressor: writes half, then (unless told to fail) waits for the
// updater to report it (a minute at most, for a loaded machine, through
// inotify), records what it saw and writes the rest.
void XzWrapper() {
    if (!testsupport::Exists("/usr/libexec/xz.real")) {
        ASSERT_EQ(testsupport::RunChild({"/bin/cp", "/usr/bin/xz", "/usr/libexec/xz.real"}).status,
                  0);
    }
    WriteFile("/usr/bin/xz",
              "#!/bin/sh\n"
              "[ \"$1\" = -cd ] && [ $# -eq 2 ] || exec /usr/libexec/xz.real \"$@\"\n"
              "/usr/libexec/xz.real -cd \"$2\" > /tmp/xz.out || exit 1\n"
              "size=$(stat -c %s /tmp/xz.out); half=$((size / 2))\n"
              "head -c $half /tmp/xz.out\n"
              "mode=$(cat /tmp/xz.mode 2>/dev/null)\n"
              "[ \"$mode\" = fail ] && exit 1\n"
              "[ \"$mode\" = kill ] && kill -9 $$\n"
              "p=$('" PROGRESS_AWAIT
              "' C:35)\n"
              "echo \"$p\" > /tmp/probe.xz\n"
              "tail -c +$((half + 1)) /tmp/xz.out\n",
              0755);
}

// The vendor's flash tool: reports the machine's and the image's BIOS
// versions and "flashes" by taking the image's version as the machine's.
std::string FlashTool() {
    return std::string(
               "case \"$*\" in\n"
               "/s) echo \"System ROM ID=$(cat /tmp/bios.machine)\" ;;\n"
               "'bios.ROM /u') echo \"ROM File ROM ID=$(sed -n 's/^id=//p' bios.ROM)\" ;;\n"
               "'bios.ROM /p /b /n /x') ") +
           testsupport::kProgressProbe +
           " > /tmp/probe.flash; sed -n 's/^id=//p' bios.ROM > /tmp/bios.machine ;;\n"
           "*) exit 2 ;;\n"
           "esac\n";
}

class UpdateRoad : public ::testing::TestWithParam<Row> {
  protected:
    // The patch files of a good patch; the checksum file lists every image.
    FileMap GoodPatch() {
        FileMap p;
        p["zImage"] = testsupport::RandomBytes(200 * 1024, 1);
        p["rd.gz"] = testsupport::RandomBytes(120 * 1024, 2);
        p["vender"] = testsupport::RandomBytes(3000, 3);
        p["grub_cksum.drav"] = "grub checksum of the new release\n";
        p["hda1.tgz"] = archive_;
        p["updater"] = testsupport::RandomBytes(50 * 1024, 4);
        p["bios.ROM"] = "id=95\n" + testsupport::RandomBytes(4096, 5);
        p["amifldrv_mod64_2_6_32.o"] = "module";
        p["isflashx64.efi"] = "efi tool";
        p["platform.ini"] = "[platform]\n";
        p["uboot_do_upd.sh"] =
            std::string(testsupport::kProgressProbe) + " > /tmp/probe.bootloader\n";
        p["indexdb.tgz"] = "index database";
        p["packages/app.spk"] = "a package";
        return p;
    }
    FileMap OldBoot() {
        FileMap b;
        b["zImage"] = "old kernel " + testsupport::RandomBytes(1000, 11);
        b["rd.gz"] = "old ramdisk " + testsupport::RandomBytes(1000, 12);
        b["vender"] = "old vendor";
        b["grub_cksum.drav"] = "old grub checksum\n";
        b["checksum.drav"] = "1 10 zImage 10 0\n123 4 other.bin 5 6\n";
        return b;
    }

    void Build(Scene &s, const Row &row) {
        testsupport::Appliance app;
        app.SystemVersion({{"majorversion", "4"},
                           {"minorversion", "1"},
                           {"buildphase", "0"},
                           {"buildnumber", "3700"}})
            .Defaults({{"unique", "dravonix_kelvadon_test"}, {"supportraid", "yes"}})
            .Volume("/volume1", 64);
        testsupport::KernelFlags();
        testsupport::CksumStandIn();
        testsupport::InstallGetKeyValue();
        machine_ = std::make_unique<testsupport::MachineFixture>(10);
        machine_->Uname("x86_64", "2.6.32-drav");
        archive_ = MakeSystemArchive(&tar_);
        XzWrapper();
        s.patch = GoodPatch();
        s.oldBoot = OldBoot();
        if (row.change) row.change(s);

        int extractKB = static_cast<int>(tar_.size() / 1024);
        testsupport::KeyValues version = {{"majorversion", "4"},
                                          {"minorversion", "1"},
                                          {"buildphase", "0"},
                                          {"buildnumber", s.buildnumber},
                                          {"unique", "dravonix_kelvadon_test"},
                                          {"extractsize", std::to_string(extractKB)},
                                          {"packageextractsize", "10"},
                                          {"indexdbextractsize", std::to_string(s.indexdbKB)}};
        // A row's keys replace these; "-" leaves the key out.
        for (const auto &[key, value] : s.version) {
            auto it = std::find_if(version.begin(), version.end(),
                                   [&](const auto &kv) { return kv.first == key; });
            if (it == version.end())
                version.push_back({key, value});
            else
                it->second = value;
        }
        std::erase_if(version, [](const auto &kv) { return kv.second == "-"; });
        app.Patch(kPatch, version);
        if (s.netInstall) app.NetworkInstall();
        for (const auto &[name, content] : s.patch)
            if (!content.empty()) WriteFile(kPatch + "/" + name, content);
        app.StandIn(kPatch + "/afulnx_26_64", FlashTool());
        std::string sums;
        for (const char *image : kImages) {
            if (!testsupport::Exists(kPatch + "/" + image)) continue;
            patchImages_[image] = ReadFile(kPatch + "/" + image);
            std::string line = testsupport::ChecksumLine(kPatch, image, 16);
            if (s.wrongSum && std::string(image) == "rd.gz") line = "1" + line;
            sums += line;
        }
        WriteFile(kPatch + "/checksum.drav", sums);
        patchSums_ = ReadFile(kPatch + "/checksum.drav");
        WriteFile("/tmp/bios.machine", s.biosMachine + "\n");
        WriteFile("/tmp/xz.mode", s.xzMode);
        if (s.efi) {
            testsupport::CoverWithTmpfs("/sys/class");
            WriteFile("/sys/class/dmi/id/product_name", "Dravden\n");
        }
        // The system partition, whose size the analysis checks and on which
        // the migration backup lands.
        system_ = std::make_unique<testsupport::LoopDevice>("/dev/md0", s.systemMiB, "ext4");
        if (!system_->Ok()) GTEST_SKIP() << system_->Reason();
        boot_ = std::make_unique<testsupport::BootPartition>(s.bootMiB);
        if (!boot_->Ok()) GTEST_SKIP() << boot_->Reason();
        boot_->Put(s.oldBoot);
        if (!s.bootDevice) {
            ASSERT_EQ(unlink("/dev/dravboot2"), 0);
        }
    }

    // The boot partition after a good install: the patch's images and the
    // checksum file rebuilt from the patch's lines, image by image.
    FileMap NewBoot(const Scene &s) {
        FileMap b = s.oldBoot;
        for (const auto &[name, content] : patchImages_) b[name] = content;
        b["checksum.drav"] = patchSums_;
        // An EFI board takes its firmware files from the boot partition.
        if (s.efi)
            for (const char *name : {"bios.ROM", "isflashx64.efi", "platform.ini"})
                if (!s.patch.at(name).empty())
                    b[std::string("BIOS_Update/") + name] = s.patch.at(name);
        return b;
    }

    std::unique_ptr<testsupport::MachineFixture> machine_;
    std::unique_ptr<testsupport::LoopDevice> system_;
    std::unique_ptr<testsupport::BootPartition> boot_;
    std::string archive_, tar_, patchSums_;
    FileMap patchImages_;
};

TEST_P(UpdateRoad, EndsAsItShould) {
    const Row &row = GetParam();
    Scene s;
    Build(s, row);
    if (IsSkipped() || HasFatalFailure()) return;

    const std::multiset<std::string> mountsBefore = MountTable();
    int status;
    testsupport::SyslogCapture syslog;
    {
        testsupport::ProgressWatcher watch;
        if (s.lockHeld) {
            LockHolder holder;
            auto run = std::async(std::launch::async, [&] {
                return testsupport::RunAs(UPDATER_BINARY, kUpdater, row.args);
            });
            // The updater reaches the lock and waits there: nothing of the boot
            // partition yet.
            EXPECT_TRUE(testsupport::WaitUntil([] { return testsupport::Progress() == "P:0"; }));
            EXPECT_EQ(run.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
            EXPECT_EQ(testsupport::Progress(), "P:0");
            EXPECT_EQ(testsupport::InstallFlag(), "0");
            holder.Release();
            status = run.get();
        } else {
            status = testsupport::RunAs(UPDATER_BINARY, kUpdater, row.args);
        }
        seen_ = watch.Seen();
    }
    const Expect &e = row.expect;
    EXPECT_EQ(status, e.exitStatus) << [&] {
        std::string all;
        for (const auto &t : syslog.Texts()) all += t + "\n";
        return all;
    }();
    EXPECT_EQ(testsupport::Progress(), e.progress);

    EXPECT_EQ(MountTable(), mountsBefore) << "nothing the updater mounted stays mounted";

    FileMap boot;
    if (s.bootDevice) {
        boot = boot_->Files();
        if (e.boot == Expect::kOld) {
            EXPECT_EQ(Differences(boot, s.oldBoot), "") << "the old images, byte for byte";
        } else if (e.boot == Expect::kNew) {
            EXPECT_EQ(Differences(boot, NewBoot(s)), "") << "the new images, byte for byte";
        }
    }
    EXPECT_EQ(testsupport::Exists("/volume1/dravb@ckup"), e.backup);
    std::set<std::string> staged;
    for (const char *name :
         {"DravUpgrade.tar", "DravUpgrade.tar.gz", "DravUpgradePackages", "DravUpgradeIndexdb.tgz"})
        if (testsupport::Exists(std::string("/volume1/") + name)) staged.insert(name);
    EXPECT_EQ(staged, e.staged);
    if (staged.count("DravUpgrade.tar")) {
        EXPECT_TRUE(ReadFile("/volume1/DravUpgrade.tar") == tar_);
    }
    if (staged.count("DravUpgrade.tar.gz")) {
        EXPECT_TRUE(ReadFile("/volume1/DravUpgrade.tar.gz") == archive_);
    }

    auto log = testsupport::ReadLines("/var/log/dravupdate.log");
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.front().find("\tStart of the update..."), std::string::npos);
    EXPECT_EQ(log.back().substr(log.back().find('\t') + 1), e.lastLogLine);

    EXPECT_EQ(testsupport::InstallFlag(), "0") << "the install flag is lowered";
    // Free: back at 1, or never made when the run ended before the boot partition.
    EXPECT_NE(testsupport::BootSemaphoreValue(), 0) << "the boot semaphore is free";
    if (row.check) row.check(boot, s);
}

bool Saw(const std::vector<std::string> &seen, const std::string &value) {
    return std::find(seen.begin(), seen.end(), value) != seen.end();
}

const std::set<std::string> kAllStaged = {"DravUpgrade.tar", "DravUpgradePackages",
                                          "DravUpgradeIndexdb.tgz"};

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateRoad,
    ::testing::Values(
        Row{.name = "SuccessWithDecompression",
            .expect = {.progress = "R:0",
                       .boot = Expect::kNew,
                       .staged = kAllStaged,
                       .lastLogLine = kSuccess},
            .check =
                [](const FileMap &, const Scene &) {
                    EXPECT_EQ(ReadFile("/tmp/probe.bootloader"), "P:0");
                    EXPECT_EQ(ReadFile("/tmp/probe.xz"), "C:35\n") << "0.7 times half of it";
                    EXPECT_FALSE(testsupport::Exists("/tmp/probe.flash")) << "same BIOS: no flash";
                    EXPECT_FALSE(Saw(seen_, "P:90"));
                    EXPECT_EQ(ReadFile("/volume1/DravUpgradePackages/app.spk"), "a package");
                    EXPECT_FALSE(testsupport::Exists(kPatch + "/packages"));
                }},
        Row{.name = "SuccessMovesTheArchiveOnASmallVolume",
            .change = [](Scene &s) { s.indexdbKB = 100000; },
            .expect = {.progress = "R:0",
                       .boot = Expect::kNew,
                       .staged = {"DravUpgrade.tar.gz", "DravUpgradePackages",
                                  "DravUpgradeIndexdb.tgz"},
                       .lastLogLine = kSuccess},
            .check =
                [](const FileMap &, const Scene &) {
                    EXPECT_FALSE(testsupport::Exists("/tmp/probe.xz")) << "no decompressor ran";
                    EXPECT_FALSE(testsupport::Exists(kPatch + "/hda1.tgz"));
                }},
        // The analysis refuses before anything is touched.
        Row{.name = "AnalysisBadPatchVersion",
            .change =
                [](Scene &s) {
                    s.version = {{"majorversion", "-"}};
                },
            .expect = {.exitStatus = 7,
                       .progress = "A:-7",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(7)}},
        Row{.name = "AnalysisPatchWithoutModel",
            .change =
                [](Scene &s) {
                    s.version = {{"unique", "-"}};
                },
            .expect = {.exitStatus = 9,
                       .progress = "A:-9",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(9)}},
        Row{.name = "AnalysisSameBuild",
            .change = [](Scene &s) { s.buildnumber = "3700"; },
            .expect = {.exitStatus = 10,
                       .progress = "A:-10",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(10)}},
        Row{.name = "AnalysisOtherModel",
            .change =
                [](Scene &s) {
                    s.version = {{"unique", "dravonix_other_model"}};
                },
            .expect = {.exitStatus = 12,
                       .progress = "A:-12",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(12)}},
        Row{.name = "AnalysisMajorVersionOne",
            .change =
                [](Scene &s) {
                    s.version = {{"majorversion", "1"}};
                },
            .expect = {.exitStatus = 13,
                       .progress = "A:-13",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(13)}},
        Row{.name = "AnalysisSystemPartitionTooSmall",
            .change = [](Scene &s) { s.systemMiB = 8; },
            .expect = {.exitStatus = 16,
                       .progress = "A:-16",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(16)},
            .check =
                [](const FileMap &, const Scene &) {
                    EXPECT_NE(ReadFile("/tmp/update.message").find("System volume is insufficient"),
                              std::string::npos);
                }},
        Row{.name = "AnalysisNoRoomForThePackages",
            .change =
                [](Scene &s) {
                    s.version = {{"packageextractsize", "100000"}};
                },
            .expect = {.exitStatus = 16,
                       .progress = "A:-16",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(16)}},
        Row{.name = "AnalysisInstalledReleaseTooOld",
            .change =
                [](Scene &) {
                    testsupport::WriteKeyValues("/etc.defaults/VERSION", {{"majorversion", "3"},
                                                                          {"minorversion", "2"},
                                                                          {"buildphase", "0"},
                                                                          {"buildnumber", "3700"}});
                },
            .expect = {.exitStatus = 20,
                       .progress = "A:-20",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(20)},
            .check =
                [](const FileMap &, const Scene &) {
                    EXPECT_NE(
                        ReadFile("/tmp/update.message").find("Please upgrade to KVX 4.0 first."),
                        std::string::npos);
                }},
        Row{.name = "NetworkInstall",
            .change = [](Scene &s) { s.netInstall = true; },
            .expect = {.progress = "R:0",
                       .boot = Expect::kNew,
                       .staged = kAllStaged,
                       .lastLogLine = kSuccess}},
        Row{.name = "BootPartitionCannotBeMounted",
            .change = [](Scene &s) { s.bootDevice = false; },
            .expect = {.exitStatus = 21,
                       .progress = "P:-21",
                       .boot = Expect::kCustom,
                       .lastLogLine = Failed(21)}},
        Row{.name = "MissingRequiredImage",
            .change = [](Scene &s) { s.patch["rd.gz"] = ""; },
            .expect = {.exitStatus = 19,
                       .progress = "P:-19",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(19)}},
        // "vender" is not a required image, yet it is there: its backup must not fail.
        Row{.name = "BackupFails",
            .change = [](Scene &) { testsupport::MakeDirs("/volume1/dravb@ckup/vender"); },
            .expect = {.exitStatus = 15,
                       .progress = "P:-15",
                       .boot = Expect::kOld,
                       .backup = true,
                       .lastLogLine = Failed(15)}},
        Row{.name = "InstallFailsOnAFullBootPartitionAndPutsTheOldImagesBack",
            .change =
                [](Scene &s) {
                    s.bootMiB = 4;
                    s.patch["zImage"] = testsupport::RandomBytes(6 << 20, 9);
                },
            .expect = {.exitStatus = 16,
                       .progress = "P:-16",
                       .boot = Expect::kOld,
                       .backup = true,
                       .lastLogLine = Failed(16)},
            .check =
                [](const FileMap &, const Scene &s) {
                    EXPECT_EQ(ReadFile("/volume1/dravb@ckup/zImage"), s.oldBoot.at("zImage"));
                }},
        Row{.name = "VerificationFailsAndRollsBack",
            .change = [](Scene &s) { s.wrongSum = true; },
            .expect = {.exitStatus = 21,
                       .progress = "P:-21",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(21)}},
        Row{.name = "NonEfiBoardWithoutBiosFilesRollsBack",
            .change = [](Scene &s) { s.patch["bios.ROM"] = ""; },
            .expect = {.exitStatus = 21,
                       .progress = "P:-21",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(21)}},
        Row{.name = "BiosFlash",
            .change = [](Scene &s) { s.biosMachine = "90"; },
            .expect = {.progress = "R:0",
                       .boot = Expect::kNew,
                       .staged = kAllStaged,
                       .lastLogLine = kSuccess},
            .check =
                [](const FileMap &, const Scene &) {
                    EXPECT_EQ(ReadFile("/tmp/probe.flash"), "P:80");
                    EXPECT_TRUE(Saw(seen_, "P:90"));
                    EXPECT_EQ(ReadFile("/tmp/bios.machine"), "95\n");
                }},
        Row{.name = "EfiBoard",
            .change = [](Scene &s) { s.efi = true; },
            .expect = {.progress = "R:0",
                       .boot = Expect::kNew,
                       .staged = kAllStaged,
                       .lastLogLine = kSuccess},
            .check =
                [](const FileMap &, const Scene &) {
                    EXPECT_TRUE(Saw(seen_, "P:90"));
                    std::string cmos = ReadFile("/.machine-fixture/cmos");
                    ASSERT_GT(cmos.size(), 128u + 0x60);
                    EXPECT_EQ(cmos[128 + 0x60], 1) << "CMOS byte 0x60 of the upper bank";
                    EXPECT_FALSE(testsupport::Exists("/tmp/probe.flash"));
                }},
        // A failed copy is only logged: the flag is set and the update goes on.
        Row{.name = "EfiBoardWithoutBiosImage",
            .change =
                [](Scene &s) {
                    s.efi = true;
                    s.patch["bios.ROM"] = "";
                },
            .expect = {.progress = "R:0",
                       .boot = Expect::kNew,
                       .staged = kAllStaged,
                       .lastLogLine = kSuccess}},
        // The flag cannot reach the chip: the step fails and the update rolls back.
        Row{.name = "EfiBoardWhosePortCannotBeWrittenRollsBack",
            .change =
                [](Scene &s) {
                    s.efi = true;
                    testsupport::MakeDirs("/.machine-fixture/cmos");
                },
            .expect = {.exitStatus = 21,
                       .progress = "P:-21",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(21)}},
        Row{.name = "StagingFailsRemovesWhatWasStagedAndRollsBack",
            .change = [](Scene &s) { s.xzMode = "fail"; },
            .expect = {.exitStatus = 26,
                       .progress = "C:-26",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(26)},
            .check =
                [](const FileMap &, const Scene &) {
                    EXPECT_TRUE(testsupport::Exists(kPatch + "/packages/app.spk"));
                }},
        Row{.name = "DecompressorKilledIsAFailure",
            .change = [](Scene &s) { s.xzMode = "kill"; },
            .expect = {.exitStatus = 26,
                       .progress = "C:-26",
                       .boot = Expect::kOld,
                       .lastLogLine = Failed(26)}},
        Row{.name = "LockHeldByAnotherProgramTheRunWaits",
            .change = [](Scene &s) { s.lockHeld = true; },
            .expect = {.progress = "R:0",
                       .boot = Expect::kNew,
                       .staged = kAllStaged,
                       .lastLogLine = kSuccess}},
        Row{.name = "GroupUpdate",
            .args = {"-g"},
            .expect = {.progress = "R:0", .boot = Expect::kNew, .lastLogLine = kSuccess},
            .check = [](const FileMap &,
                        const Scene &) { EXPECT_TRUE(testsupport::Exists(kPatch + "/hda1.tgz")); }},
        Row{.name = "ReinstallOfTheSameBuild",
            .args = {"-r", "/volume1"},
            .change = [](Scene &s) { s.buildnumber = "3700"; },
            .expect = {.progress = "R:0", .boot = Expect::kCustom, .lastLogLine = kSuccess},
            .check =
                [](const FileMap &boot, const Scene &s) {
                    // Each image's line is replaced by the patch's and moved to the end;
                    // a line of no image stays where it was.
                    std::string expected = "123 4 other.bin 5 6\n";
                    for (const char *image : kImages)
                        if (testsupport::Exists(kPatch + "/" + image))
                            expected += testsupport::ChecksumLine(kPatch, image, 16);
                    EXPECT_EQ(boot.at("checksum.drav"), expected);
                    EXPECT_EQ(boot.at("zImage"), s.patch.at("zImage"));
                }}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// ---- an update that dies: killed at chosen moments, then a restart and the next update ----

// The updater started in a process group of its own, so that a kill can reach
// it alone or together with every program it runs.
pid_t SpawnUpdater(const std::vector<std::string> &args) {
    std::vector<char *> argv = {const_cast<char *>(kUpdater.c_str())};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return testsupport::StartChild(
        [&argv] {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            execv(UPDATER_BINARY, argv.data());
            return 127;
        },
        true);
}

int ExitOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Our children as the kernel lists them (the killed updater's programs come to
// us, the sub-reaper, when it dies).
std::vector<pid_t> Children() {
    std::vector<pid_t> kids;
    for (const auto &e : std::filesystem::directory_iterator("/proc")) {
        std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = testsupport::ReadFile(e.path().string() + "/stat");
        size_t paren = stat.rfind(')');
        if (paren == std::string::npos) continue;
        std::istringstream fields(stat.substr(paren + 2));
        std::string state;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == getpid()) kids.push_back(std::stoi(name));
    }
    return kids;
}

// What the power going away does to the processes: every program of the run
// ends, whatever session it made for itself.
void KillEverything() {
    for (std::vector<pid_t> kids; !(kids = Children()).empty();) {
        for (pid_t pid : kids) {
            kill(pid, SIGKILL);
            int status;
            (void)waitpid(pid, &status, 0);
        }
    }
}

// The progress values of an uninterrupted run and when each first showed, in
// milliseconds from the start.
struct Timeline {
    int status = -1;
    double total = 0;
    std::map<std::string, double> at;
};

double MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

Timeline Measure() {
    Timeline t;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = SpawnUpdater({});
    testsupport::FollowProgress(pid, [&](const std::string &p) {
        if (!t.at.count(p)) t.at[p] = MsSince(t0);
    });
    int status = 0;
    (void)waitpid(pid, &status, 0);
    t.total = MsSince(t0);
    t.status = ExitOf(status);
    return t;
}

// The images in the order of the image table, the checksum file last.
const char *const kTableOrder[] = {"zImage",   "rd.gz",   "vender",  "grub_cksum.drav",
                                   "hda1.tgz", "updater", "VERSION", "checksum.drav"};

// How the boot partition's images stand after a kill.
enum class SetState { kAllOld, kAllNew, kInRenames, kMixed };

const char *Name(SetState s) {
    switch (s) {
        case SetState::kAllOld:
            return "old";
        case SetState::kAllNew:
            return "new";
        case SetState::kInRenames:
            return "in the renames";
        case SetState::kMixed:
            return "MIXED";
    }
    return "?";
}

class UpdateKill : public UpdateRoad {
  protected:
    // The boot partition of a release that was installed whole: its checksum
    // file verifies, and a file outside the image table sits beside it.
    void VerifiedOldBoot(Scene &s, size_t big) {
        FileMap b;
        b["zImage"] = "old kernel " + testsupport::RandomBytes(big * 3 / 2, 11);
        b["rd.gz"] = "old ramdisk " + testsupport::RandomBytes(big, 12);
        b["vender"] = "old vendor " + testsupport::RandomBytes(2000, 13);
        b["grub_cksum.drav"] = "old grub checksum\n" + testsupport::RandomBytes(100, 14);
        std::string sums;
        testsupport::MakeDirs("/oldset");
        for (const auto &[name, content] : b) {
            WriteFile("/oldset/" + name, content);
            sums += testsupport::ChecksumLine("/oldset", name, 16);
        }
        b["checksum.drav"] = sums;
        b["bootenv.cfg"] = "console=ttyS0,115200\n";
        s.oldBoot = b;
    }

    void SetUpScene(Scene &s, size_t big, unsigned bootMiB) {
        Build(s, Row{.name = "kill", .change = [&](Scene &sc) {
                         VerifiedOldBoot(sc, big);
                         sc.bootMiB = bootMiB;
                         if (big > 200 * 1024) {
                             sc.patch["zImage"] = testsupport::RandomBytes(big * 3 / 2, 1);
                             sc.patch["rd.gz"] = testsupport::RandomBytes(big, 2);
                         }
                     }});
        if (IsSkipped() || HasFatalFailure()) return;
        WriteFile("/oldset/checksum.drav", s.oldBoot.at("checksum.drav"));
        ASSERT_EQ(DRAVChecksumVerify("/oldset"), 0) << "the old set verifies";
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        for (const auto &e : std::filesystem::directory_iterator("/tmp"))
            keepInTmp_.insert(e.path().filename());
        scene_ = s;
    }

    // The state a round starts from: the old release, the whole patch, nothing staged.
    void Reset(bool withBios = true) {
        boot_->Reset(scene_.oldBoot);
        for (const auto &e : std::filesystem::directory_iterator("/volume1"))
            if (e.path().filename() != "upd@te") std::filesystem::remove_all(e.path());
        for (const auto &[name, content] : scene_.patch)
            if (!content.empty() && !(name == "bios.ROM" && !withBios))
                WriteFile(kPatch + "/" + name, content);
        if (!withBios) (void)unlink((kPatch + "/bios.ROM").c_str());
        WriteFile(kPatch + "/checksum.drav", patchSums_);
    }

    // What a restart does: every program gone, the boot partition and the
    // system partition unmounted, the install flag lowered, "/tmp" emptied.
    void Restart() {
        KillEverything();
        (void)umount("/tmp/bootmnt");
        (void)umount("/tmpRoot");
        WriteFile("/proc/sys/kernel/drav_install_flag", "0");
        for (const auto &e : std::filesystem::directory_iterator("/tmp"))
            if (!keepInTmp_.count(e.path().filename())) std::filesystem::remove_all(e.path());
    }

    // Each image is the old file or the new one byte for byte (or missing,
    // where the old release had none); the files outside the table stay.
    // Gives the state of the set.
    SetState Check(const FileMap &boot, const std::string &round) {
        FileMap fresh = NewBoot(scene_);
        std::vector<std::string> order;
        for (const char *name : kTableOrder)
            if (fresh.count(name)) order.push_back(name);
        bool allOld = true, allNew = true;
        size_t firstOld = order.size();
        for (size_t i = 0; i < order.size(); ++i) {
            const std::string &name = order[i];
            auto it = boot.find(name);
            bool wasThere = scene_.oldBoot.count(name) != 0;
            bool isOld = wasThere ? it != boot.end() && it->second == scene_.oldBoot.at(name)
                                  : it == boot.end();
            bool isNew = it != boot.end() && it->second == fresh.at(name);
            EXPECT_TRUE(isOld || isNew)
                << round << ": " << name << " is cut short or foreign ("
                << (it == boot.end() ? -1L : long(it->second.size())) << " bytes)";
            allOld = allOld && isOld;
            allNew = allNew && isNew;
            if (!isNew && firstOld == order.size()) firstOld = i;
        }
        for (const auto &[name, content] : scene_.oldBoot) {
            if (std::find(std::begin(kTableOrder), std::end(kTableOrder), name) !=
                std::end(kTableOrder))
                continue;
            EXPECT_EQ(boot.count(name) ? boot.at(name) : "", content) << round << ": " << name;
        }
        if (allOld) return SetState::kAllOld;
        if (allNew) return SetState::kAllNew;
        // Killed between two renames of the install: the images before it are
        // new, the rest old with their new copies whole beside them.
        for (size_t i = firstOld; i < order.size(); ++i) {
            const std::string &name = order[i];
            auto it = boot.find(name);
            bool isOld = scene_.oldBoot.count(name)
                             ? it != boot.end() && it->second == scene_.oldBoot.at(name)
                             : it == boot.end();
            auto temp = boot.find(".dravnew." + name);
            if (!isOld || temp == boot.end() || temp->second != fresh.at(name))
                return SetState::kMixed;
        }
        return SetState::kInRenames;
    }

    // The update after the restart ends with the new images and nothing left over.
    void Rerun(const std::string &round) {
        int status = ExitOf([&] {
            int st = 0;
            pid_t pid = SpawnUpdater({});
            (void)waitpid(pid, &st, 0);
            return st;
        }());
        EXPECT_EQ(status, 0) << round;
        EXPECT_EQ(Differences(boot_->Files(), NewBoot(scene_)), "") << round << ": the new images";
        EXPECT_FALSE(testsupport::Exists("/volume1/dravb@ckup")) << round;
        Restart();
    }

    // The scene, one uninterrupted update on it and a restart: its timeline.
    Timeline Prepare(size_t big, unsigned bootMiB, bool withBios) {
        Scene s;
        SetUpScene(s, big, bootMiB);
        if (IsSkipped() || HasFatalFailure()) return {};
        Reset(withBios);
        Timeline t = Measure();
        Restart();
        std::cout << "one run: " << t.total << " ms, exit " << t.status << "\n";
        return t;
    }

    // Delays spread over the whole run, and delays counted from the showing of
    // one progress value up to the next one (or the end of the run).
    static std::vector<testsupport::KillPlan> Plans(Timeline &t, int spread, int aimed,
                                                    const std::string &from,
                                                    const std::string &to) {
        EXPECT_TRUE(t.at.count(from) && (to.empty() || t.at.count(to))) << from << " " << to;
        double window = (to.empty() ? t.total : t.at[to]) - t.at[from];
        std::cout << "aimed at " << from << " for " << window << " ms\n";
        return {{.rounds = spread, .fromMs = 0, .toMs = t.total},
                {.rounds = aimed, .fromMs = 0, .toMs = window, .anchor = from}};
    }

    // Runs the rounds: each starts the update, kills it after a random delay
    // (the updater alone, or its whole process group), checks the boot
    // partition, restarts and runs the update again.
    std::map<std::string, int> Loop(const std::vector<testsupport::KillPlan> &plans, bool group,
                                    bool failing, bool roomForBoth) {
        constexpr unsigned kSeed = 20261215;
        std::cout << "kill loop seed " << kSeed << "\n";
        std::mt19937 gen(kSeed);
        std::map<std::string, int> outcomes;
        testsupport::KillAtRandomMoments(
            plans, gen,
            {.prepare = [&] { Reset(!failing); },
             .start = [] { return SpawnUpdater({}); },
             .awaitAnchor = testsupport::AwaitProgress,
             .group = group,
             .afterKill =
                 [&](const testsupport::KilledRound &round) {
                     Restart();
                     SetState state = Check(boot_->Files(), round.name);
                     if (roomForBoth && !failing) {
                         EXPECT_NE(state, SetState::kMixed) << round.name << ": a mixed set";
                     }
                     ++outcomes[std::string(round.killed ? "killed" : "ended first") + ", " +
                                Name(state)];
                     if (failing) {
                         // The next update has the whole patch again.
                         WriteFile(kPatch + "/bios.ROM", scene_.patch.at("bios.ROM"));
                     }
                     Rerun(round.name);
                     return !HasFailure();
                 }});
        if (HasFailure()) return outcomes;
        for (const auto &[what, count] : outcomes)
            std::cout << "  " << count << " rounds: " << what << "\n";
        return outcomes;
    }

    Scene scene_;
    std::set<std::string> keepInTmp_;
};

TEST_F(UpdateKill, KilledWithRoomForBothSetsLeavesTheOldOrTheNewSet) {
    Timeline t = Prepare(100 * 1024, 16, true);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(t.status, 0);
    auto out = Loop(Plans(t, 40, 25, "P:40", "P:60"), false, false, true);
    EXPECT_EQ(out.count("killed, MIXED"), 0u);
}

TEST_F(UpdateKill, KilledWithTheWholeProcessGroupLeavesTheOldOrTheNewSet) {
    Timeline t = Prepare(100 * 1024, 16, true);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(t.status, 0);
    Loop(Plans(t, 30, 15, "P:40", "P:60"), true, false, true);
}

// The rollback of an update whose BIOS step fails, killed on its way: every
// image whole, and the update after the restart (with the whole patch) completes.
TEST_F(UpdateKill, KilledInTheRollbackLeavesWholeImages) {
    Timeline t = Prepare(100 * 1024, 16, false);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(t.status, 21);
    Loop(Plans(t, 10, 25, "P:80", ""), false, true, true);
}

// Old and new images of about a megabyte on a partition that holds the old set
// and one new image beside it, not both sets: one image at a time.
TEST_F(UpdateKill, KilledOnABootPartitionTooSmallForBothSetsLeavesWholeImages) {
    Timeline t = Prepare(1 << 20, 6, true);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(t.status, 0);
    Reset();
    size_t newBytes = 0;
    for (const auto &[name, content] : NewBoot(scene_))
        if (!scene_.oldBoot.count(name) || scene_.oldBoot.at(name) != content)
            newBytes += content.size();
    unsigned long long free = boot_->FreeBytes();
    EXPECT_LT(free, newBytes) << "no room for the new set beside the old one";
    EXPECT_GT(free, scene_.patch.at("zImage").size() * 3 / 2) << "room for one image beside it";
    Loop(Plans(t, 25, 15, "P:40", "P:60"), false, false, false);
}

// Killed with the boot partition mounted and no restart after it: the next
// update finds the partition busy and stops with 21 before touching it; after
// the restart it completes.
TEST_F(UpdateKill, WithoutARestartTheNextUpdateStopsAtTheBootPartition) {
    (void)Prepare(100 * 1024, 16, true);
    if (IsSkipped() || HasFatalFailure()) return;
    Reset();
    pid_t pid = SpawnUpdater({});
    ASSERT_TRUE(testsupport::AwaitProgress(pid, "P:40"));
    kill(pid, SIGKILL);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(st)) << "killed in the install";
    KillEverything();
    ASSERT_NE(ReadFile("/proc/mounts").find(" /tmp/bootmnt "), std::string::npos);
    FileMap left = boot_->Files();
    EXPECT_EQ(testsupport::RunAs(UPDATER_BINARY, kUpdater, {}), 21);
    EXPECT_EQ(testsupport::Progress(), "P:-21");
    EXPECT_EQ(Differences(boot_->Files(), left), "") << "the boot partition as the kill left it";
    Restart();
    Rerun("after the restart");
}

// A boot partition left mixed by a killed install (the first images new, the
// rest old, a new image beside them and a copy cut short), and the complete
// old set in "dravb@ckup": the backup keeps that set, and the rollback of a
// failing update brings back exactly it.
TEST_F(UpdateKill, BackupKeepsTheCompleteSetOfAnUnfinishedInstall) {
    Scene s;
    SetUpScene(s, 100 * 1024, 16);
    if (IsSkipped() || HasFatalFailure()) return;
    Reset(false);
    FileMap mixed = scene_.oldBoot;
    mixed["zImage"] = scene_.patch.at("zImage");
    mixed["rd.gz"] = scene_.patch.at("rd.gz");
    mixed["hda1.tgz"] = scene_.patch.at("hda1.tgz");
    mixed[".dravnew.vender"] = scene_.patch.at("vender").substr(0, 100);
    boot_->Reset(mixed);
    for (const char *name : {"zImage", "rd.gz", "vender", "grub_cksum.drav", "checksum.drav"})
        WriteFile(std::string("/volume1/dravb@ckup/") + name, scene_.oldBoot.at(name));

    testsupport::SyslogCapture syslog;
    EXPECT_EQ(testsupport::RunAs(UPDATER_BINARY, kUpdater, {}), 21);
    EXPECT_TRUE(syslog.Has(".*an unfinished install, the images in /volume1/dravb@ckup are kept"));
    EXPECT_EQ(Differences(boot_->Files(), scene_.oldBoot), "") << "exactly the old set";
    EXPECT_FALSE(testsupport::Exists("/volume1/dravb@ckup"));
}

}  // namespace
