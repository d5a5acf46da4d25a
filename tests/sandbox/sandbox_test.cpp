// The sandbox itself: what a test does to the machine stays inside.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/child.h"
#include "support/files.h"

using testsupport::ReadFile;
using testsupport::RunChild;

namespace {

std::string SandboxBinary() {
    return std::string(PROJECT_BINARY_DIR) + "/tests/sandbox";
}

// The staging folders of sandboxes in this one's /tmp.
int Stages() {
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator("/tmp"))
        if (e.path().filename().string().rfind(".sandbox.", 0) == 0) ++n;
    return n;
}

}  // namespace

TEST(Sandbox, WritesToEtcAndHostnameStayInside) {
    // This test's own sandbox stands for the host of a nested one.
    char before[256] = "";
    ASSERT_EQ(gethostname(before, sizeof(before)), 0);
    auto r = RunChild({SandboxBinary(), "--", "/bin/sh", "-c",
                       "echo inside > /etc/sandbox-marker && hostname appliance-test && "
                       "cat /etc/sandbox-marker && hostname"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "inside\nappliance-test\n");

    char after[256] = "";
    ASSERT_EQ(gethostname(after, sizeof(after)), 0);
    EXPECT_STREQ(after, before);
    EXPECT_FALSE(testsupport::Exists("/etc/sandbox-marker"));
}

TEST(Sandbox, PrivateDevProcAndExitStatus) {
    EXPECT_TRUE(testsupport::Exists("/dev/null"));
    EXPECT_TRUE(testsupport::Exists("/dev/loop-control"));
    EXPECT_EQ(getpid(), 2) << "the test runs as the only child of the sandbox's init";

    auto exit7 = RunChild({SandboxBinary(), "--", "/bin/sh", "-c", "exit 7"});
    EXPECT_EQ(exit7.status, 7);
    auto killed = RunChild({SandboxBinary(), "--", "/bin/sh", "-c", "kill -9 $$"});
    EXPECT_EQ(killed.status, 128 + 9);
}

TEST(Sandbox, LeavesNoStagingFolderBehind) {
    // A host that runs thousands of tests would gather one a run.
    int before = Stages();
    auto r = RunChild({SandboxBinary(), "--", "/bin/true"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Stages(), before);
}

TEST(Sandbox, FixtureTreeAndKernelTmpfs) {
    testsupport::WriteFile("/tmp/fixture/etc/dravinfo.conf", "unique=\"drav_x86\"\n");
    testsupport::WriteFile("/tmp/fixture/sys/block/sda/size", "100\n");
    auto r =
        RunChild({SandboxBinary(), "--tmpfs", "/sys/block", "--fixture", "/tmp/fixture", "--",
                  "/bin/sh", "-c", "cat /etc/dravinfo.conf /sys/block/sda/size; ls /sys/block"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "unique=\"drav_x86\"\n100\nsda\n");
}

TEST(Sandbox, HermeticTreesHoldOnlyTheFixture) {
    // This test's own sandbox stands for a host with packages of its own.
    testsupport::WriteFile("/etc/host-package.conf", "host\n");
    testsupport::WriteFile("/usr/local/bin/host-tool", "#!/bin/sh\n", 0755);
    testsupport::WriteFile("/tmp/fixture/etc/dravinfo.conf", "unique=\"drav_x86\"\n");
    auto r = RunChild({SandboxBinary(), "--hermetic", "/etc", "--hermetic", "/usr/local",
                       "--hermetic", "/usr/drav", "--fixture", "/tmp/fixture", "--", "/bin/sh",
                       "-c", "ls -A /etc /usr/local /usr/drav; id -un; ls -ld /etc | cut -c1-10"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The emptied /etc keeps the super-user's account, which tools look up.
    EXPECT_EQ(r.out,
              "/etc:\ndravinfo.conf\ngroup\npasswd\n\n/usr/drav:\n\n/usr/local:\nroot\n"
              "drwxr-xr-x\n");
    EXPECT_TRUE(testsupport::Exists("/etc/host-package.conf")) << "the host keeps its files";
}
