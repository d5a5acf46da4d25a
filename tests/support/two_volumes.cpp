/*
 * Builds two mounted volumes on loop devices for each test and takes them down again. The space
 * map and the md arrays are written first, then the devices are made and mounted.
 */
#include "support/two_volumes.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "support/appliance.h"
#include "support/space_fixture.h"

namespace testsupport {

void TwoVolumes::SetUp() {
    WriteSpaceMap("<spaces>" + VolumeOnMd(2, 1) + VolumeOnMd(3, 2) + "</spaces>");
    WriteMdArray(Mirror(2, {"sda3", "sdb3"}));
    WriteMdArray(Mirror(3, {"sdc3", "sdd3"}));
    ext4_ = std::make_unique<LoopDevice>("/dev/md2", 64, "ext4");
    // A failure here skips the test, while one on the second device fails it. TearDown() runs in
    // either case and copes with devices that were never made.
    if (!ext4_->Ok()) GTEST_SKIP() << ext4_->Reason();
    ext2_ = std::make_unique<LoopDevice>("/dev/md3", 64, "ext2");
    ASSERT_TRUE(ext2_->Ok()) << ext2_->Reason();
    mounts_.Mount("/dev/md2", "/volume1", "ext4");
    mounts_.Mount("/dev/md3", "/volume2", "ext2");
    // Copies hand ACLs to the appliance's ACL tool.
    Appliance().StandIn("/usr/drav/bin/dravacltool");
}

void TwoVolumes::TearDown() {
    // A mounted file system keeps its device busy, so the mounts must go before the loop devices
    // are released.
    mounts_.UnmountAll();
    ext2_.reset();
    ext4_.reset();
}

void TwoVolumes::ReadOnly(const char *at, bool ro) {
    // A remount sets the flags anew, so MS_NOATIME has to be passed each time.
    ASSERT_EQ(mount(nullptr, at, nullptr, MS_REMOUNT | MS_NOATIME | (ro ? MS_RDONLY : 0), nullptr),
              0)
        << at << ": " << strerror(errno);
}

}  // namespace testsupport
