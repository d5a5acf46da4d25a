// The loop-device fixture: a real file system under an appliance device name.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "support/files.h"
#include "support/loop_device.h"

TEST(LoopDevice, MountsUnderTheAppliancesDeviceName) {
    testsupport::LoopDevice boot("/dev/dravboot2", 8, "ext4");
    // Without a usable loop device the test is skipped with the fixture's reason, not failed.
    if (!boot.Ok()) GTEST_SKIP() << boot.Reason();
    testsupport::MakeDirs("/tmp/bootmnt");
    ASSERT_EQ(mount("/dev/dravboot2", "/tmp/bootmnt", "ext4", 0, nullptr), 0) << strerror(errno);
    testsupport::WriteFile("/tmp/bootmnt/zImage", "kernel");
    ASSERT_EQ(umount("/tmp/bootmnt"), 0);
    // The second mount is read-only and follows a full unmount, so the content read back must have
    // been stored on the device by the first.
    ASSERT_EQ(mount("/dev/dravboot2", "/tmp/bootmnt", "ext4", MS_RDONLY, nullptr), 0);
    EXPECT_EQ(testsupport::ReadFile("/tmp/bootmnt/zImage"), "kernel");
    ASSERT_EQ(umount("/tmp/bootmnt"), 0);
}
