// The BIOS step with the vendor's flash tool as a stand-in in the patch and the
// machine (kernel identity, /dev/mem, /dev/port) answered by its fixture.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

#include "support/drav_fixture.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/update_fixture.h"
#include "updater/bios/bios.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const std::string kPatch = "/tmp/bios";

// Reports /tmp/bios.machine as the machine's version and the image's "id=";
// a flash fails as many times as /tmp/flash.failures says, then takes the image.
const char kFlashTool[] =
    "case \"$*\" in\n"
    "/s) echo \"System ROM ID=$(cat /tmp/bios.machine)\" ;;\n"
    "'bios.ROM /u') echo \"ROM File ROM ID=$(sed -n 's/^id=//p' bios.ROM)\" ;;\n"
    "'bios.ROM /p /b /n /x') n=$(cat /tmp/flash.failures 2>/dev/null || echo 0)\n"
    "  if [ \"$n\" -gt 0 ]; then echo $((n - 1)) > /tmp/flash.failures; exit 1; fi\n"
    "  sed -n 's/^id=//p' bios.ROM > /tmp/bios.machine ;;\n"
    "*) exit 2 ;;\n"
    "esac\n";

// One case of the table. Members without a default are null when a row leaves them out, and the
// test reads through logPattern and versionAfter unchecked, so a row with no log line to check
// must still say "".
struct Row {
    const char *name;
    const char *machine, *release;
    std::vector<const char *> missing = {};  // patch files taken away
    const char *machineVersion;
    // Counts down in /tmp/flash.failures: with 2, the first two flash calls leave 1 and then 0 and
    // exit with 1, and the third writes the new version.
    int failures = 0;
    int result = 0;
    const char *module = "";  // what "amifldrv_mod.o" leads to, "" when not checked
    const char *logPattern;
    const char *versionAfter;
};

// GoogleTest finds this by the argument's type and shows the case's name in its messages instead
// of the struct's raw bytes.
void PrintTo(const Row &row, std::ostream *os) {
    *os << row.name;
}

}  // namespace

// Serves both the table (TEST_P) and the single tests (TEST_F). The latter run without a
// parameter, so GetParam() must stay out of SetUp and out of them.
class Bios : public ::testing::TestWithParam<Row> {
  protected:
    void SetUp() override {
        machine_ = std::make_unique<testsupport::MachineFixture>();
        testsupport::InstallGetKeyValue();
        testsupport::Appliance app;
        // Three modules only: two tied to a 64-bit kernel release and one for 32 bits. A 64-bit
        // 6.1.0 kernel therefore finds no match among them.
        for (const char *f :
             {"amifldrv_mod64_2_6_32.o", "amifldrv_mod64_3_2_11.o", "amifldrv_mod32.o"})
            WriteFile(kPatch + "/" + f, f);
        WriteFile(kPatch + "/bios.ROM", "id=95\nimage");
        WriteFile(kPatch + "/bios100.ROM", "id=120\nimage for 100 and above");
        // Both names get the same script, so a row's outcome depends on the files and kernel
        // identity it sets up, not on differences between the tools.
        app.StandIn(kPatch + "/afulnx_26_64", kFlashTool)
            .StandIn(kPatch + "/afulnx_26_32", kFlashTool);
        ASSERT_EQ(chdir(kPatch.c_str()), 0);
    }
    std::unique_ptr<testsupport::MachineFixture> machine_;
};

// The expected result is 1 after a flash, 0 when the versions already agree and -1 on failure. The
// machine's identity, files and version must be in place before the upgrade call, which reads
// them.
TEST_P(Bios, UpgradesAsTheMachineAndPatchSay) {
    const Row &row = GetParam();
    machine_->Uname(row.machine, row.release);
    // A misspelt name stops the case here instead of letting it run with the file still present.
    for (const char *f : row.missing) ASSERT_EQ(unlink(f), 0) << f;
    WriteFile("/tmp/bios.machine", std::string(row.machineVersion) + "\n");
    WriteFile("/tmp/flash.failures", std::to_string(row.failures));
    testsupport::LogCapture log;
    EXPECT_EQ(UPDTBiosUpgrade(0), row.result);
    if (row.module[0] != '\0') {
        // readlink() adds no terminator. The zeroed buffer and the one byte held back keep the
        // target a proper string, and the assertion catches -1 when there is no link.
        char target[256] = "";
        ASSERT_GT(readlink("amifldrv_mod.o", target, sizeof(target) - 1), 0);
        EXPECT_STREQ(target, row.module);
    }
    if (row.logPattern[0] != '\0') {
        EXPECT_TRUE(log.Has(row.logPattern)) << ::testing::PrintToString(log.Texts());
    }
    EXPECT_EQ(ReadFile("/tmp/bios.machine"), std::string(row.versionAfter) + "\n");
    // Checked in failing rows too: the memory device node comes first among the recorded calls
    // even when a needed file is missing.
    auto calls = machine_->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "mknod /dev/mem c 1:1 0600");
}

// The versions steer the choice: 90 takes bios.ROM and ends at 95, 95 equals that image and is
// left alone, and 100 takes bios100.ROM and ends at 120. Without bios100.ROM the last case fails
// although bios.ROM is there. The names must be unique and made of letters and digits, as
// GoogleTest builds the test names from them.
INSTANTIATE_TEST_SUITE_P(
    Table, Bios,
    ::testing::Values(
        Row{.name = "Kernel2632Flashes",
            .machine = "x86_64",
            .release = "2.6.32-drav",
            .machineVersion = "90",
            .result = 1,
            .module = "amifldrv_mod64_2_6_32.o",
            .logPattern = "updater:[0-9]+ BIOS upgrade finished!",
            .versionAfter = "95"},
        Row{.name = "Kernel3211",
            .machine = "x86_64",
            .release = "3.2.11",
            .machineVersion = "90",
            .result = 1,
            .module = "amifldrv_mod64_3_2_11.o",
            .logPattern = "updater:[0-9]+ Kernel Version: 3.2.11\\s*",
            .versionAfter = "95"},
        Row{.name = "OtherKernelUsesThePatchsModule",
            .machine = "x86_64",
            .release = "6.1.0",
            .machineVersion = "90",
            .result = -1,
            .logPattern = "updater:[0-9]+ Bios upgrade needed kernel module is not exist",
            .versionAfter = "90"},
        Row{.name = "ThirtyTwoBitKernel",
            .machine = "i686",
            .release = "3.2.11",
            .machineVersion = "90",
            .result = 1,
            .module = "amifldrv_mod32.o",
            .logPattern = "",
            .versionAfter = "95"},
        Row{.name = "ThirtyTwoBitWithoutItsModule",
            .machine = "i686",
            .release = "3.2.11",
            .missing = {"amifldrv_mod32.o"},
            .machineVersion = "90",
            .result = -1,
            .logPattern = "updater:[0-9]+ Bios upgrade needed file is not exist",
            .versionAfter = "90"},
        Row{.name = "NoBiosImage",
            .machine = "x86_64",
            .release = "2.6.32",
            .missing = {"bios.ROM"},
            .machineVersion = "90",
            .result = -1,
            .logPattern = "updater:[0-9]+ Bios upgrade needed file is not exist",
            .versionAfter = "90"},
        Row{.name = "SameVersionNoFlash",
            .machine = "x86_64",
            .release = "2.6.32",
            .machineVersion = "95",
            .module = "amifldrv_mod64_2_6_32.o",
            .logPattern = "",
            .versionAfter = "95"},
        Row{.name = "Version100UsesBios100",
            .machine = "x86_64",
            .release = "2.6.32",
            .machineVersion = "100",
            .result = 1,
            .logPattern = "",
            .versionAfter = "120"},
        Row{.name = "Version100WithoutBios100",
            .machine = "x86_64",
            .release = "2.6.32",
            .missing = {"bios100.ROM"},
            .machineVersion = "100",
            .result = -1,
            .logPattern = "updater:[0-9]+ Bios upgrade needed file is not exist",
            .versionAfter = "100"},
        Row{.name = "FlashFailsTwiceThenWorks",
            .machine = "x86_64",
            .release = "2.6.32",
            .machineVersion = "90",
            .failures = 2,
            .result = 1,
            .logPattern = "",
            .versionAfter = "95"},
        Row{.name = "FlashFailsThreeTimes",
            .machine = "x86_64",
            .release = "2.6.32",
            .machineVersion = "90",
            .failures = 3,
            .result = -1,
            .logPattern = "updater:[0-9]+ fail execute afulnx_26_64 bios.ROM",
            .versionAfter = "90"}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// The same 6.1.0 kernel that fails in the table gets through once /lib/modules holds a module.
TEST_F(Bios, TheSystemsOwnModuleWinsOnOtherKernels) {
    machine_->Uname("x86_64", "6.1.0");
    WriteFile("/lib/modules/amifldrv_mod.o", "system module");
    // Equal to the image's 95, so the result is 0. The link is expected all the same, which shows
    // that it is made before the versions can end the step.
    WriteFile("/tmp/bios.machine", "95\n");
    EXPECT_EQ(UPDTBiosUpgrade(0), 0);
    char target[256] = "";
    ASSERT_GT(readlink("amifldrv_mod64.o", target, sizeof(target) - 1), 0);
    EXPECT_STREQ(target, "/lib/modules/amifldrv_mod.o");
}

// On such a board the upgrade leaves the image and its helper files on the boot partition and sets
// a CMOS byte, rather than running the flash tool.
TEST_F(Bios, EfiBoardGetsTheFilesAndTheCmosFlag) {
    testsupport::KernelFlags();
    testsupport::BootPartition boot(8);
    if (!boot.Ok()) GTEST_SKIP() << boot.Reason();
    WriteFile(kPatch + "/isflashx64.efi", "efi");
    WriteFile(kPatch + "/platform.ini", "ini");
    // Sysfs lets no ordinary file be created, so a tmpfs over it makes room for a product name of
    // the test's own.
    testsupport::CoverWithTmpfs("/sys/class");
    // The blanks around the name must not keep the board from being recognised.
    WriteFile("/sys/class/dmi/id/product_name", "  Dravden \n");
    EXPECT_EQ(UPDTIsEfiBiosBoard(), 1);
    EXPECT_EQ(UPDTBiosUpgrade(0), 1);
    auto files = boot.Files();
    EXPECT_EQ(files["BIOS_Update/bios.ROM"], "id=95\nimage");
    EXPECT_EQ(files["BIOS_Update/isflashx64.efi"], "efi");
    EXPECT_EQ(files["BIOS_Update/platform.ini"], "ini");
    std::string cmos = machine_->Cmos();
    // The byte lies at offset 0x60 of the upper 128-byte bank, so at 128 + 96 = 224, and the
    // contents end right after it at 225 bytes. Asserting the size first keeps the index below in
    // range.
    ASSERT_EQ(cmos.size(), 128u + 0x60 + 1);
    EXPECT_EQ(cmos[128 + 0x60], 1);
    // Comparing the whole list also shows that no /dev/mem node was made. Port 0x72 selects the
    // offset and 0x73 takes the value, so their order matters.
    EXPECT_EQ(machine_->Calls(),
              (std::vector<std::string>{"mknod /dev/port c 1:4 0600", "open /dev/port",
                                        "outb 0x72 0x60", "outb 0x73 0x01"}));
    EXPECT_EQ(testsupport::InstallFlag(), "0");
    // A longer name that merely begins with the board's name does not count.
    WriteFile("/sys/class/dmi/id/product_name", "Dravden2\n");
    EXPECT_EQ(UPDTIsEfiBiosBoard(), 0);
}

TEST_F(Bios, TheToolsAndTheKeyReaderRunWithTheirCommandLines) {
    // The key reader runs without a shell: the report and the key reach it as
    // one argument each, and the first line of its answer is the version.
    testsupport::Appliance().StandIn("/bin/get_key_value", "sed -n \"s/^$2=//p\" \"$1\"");
    (void)unlink(testsupport::kCallLog);
    machine_->Uname("x86_64", "2.6.32");
    WriteFile("/tmp/bios.machine", "90\n");
    EXPECT_EQ(UPDTBiosUpgrade(0), 1);
    using Call = std::vector<std::string>;
    // The order is part of the check: the machine's version is reported and parsed, then the
    // image's, and only then comes the flash. It succeeds at once, so it appears a single time.
    EXPECT_EQ(testsupport::Appliance::Calls(),
              (std::vector<Call>{{"./afulnx_26_64", "/s"},
                                 {"/bin/get_key_value", "old_bios_ver", "System ROM ID"},
                                 {"./afulnx_26_64", "bios.ROM", "/u"},
                                 {"/bin/get_key_value", "new_bios_ver", "ROM File ROM ID"},
                                 {"./afulnx_26_64", "bios.ROM", "/p", "/b", "/n", "/x"}}));
    EXPECT_EQ(ReadFile("/tmp/bios.machine"), "95\n");
}
