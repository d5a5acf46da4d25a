// Two real data volumes for tests that move shares between them: an ext4 image
// at "/volume1" on md2 and an ext2 image at "/volume2" on md3, loop devices that
// the space map names as volumes, and tmpfs mounts standing for external disks.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/loop_device.h"
#include "support/mounts.h"

namespace testsupport {

class TwoVolumes : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A tmpfs of 64 MiB at the path, such as "/volumeUSB1/usbshare1".
    void MountTmpfsAt(const char *at) { mounts_.Tmpfs("usbdisk", at, 64); }
    // The volume mounted at the path remounted read-only or writable again.
    static void ReadOnly(const char *at, bool ro);

  private:
    std::unique_ptr<LoopDevice> ext4_, ext2_;
    Mounts mounts_;
};

}  // namespace testsupport
