// A file-system image attached to a loop device and reachable under a device
// name of the appliance's own ("/dev/dravboot2", "/dev/md0"), for tests that
// mount, fill and check real file systems inside the sandbox.
#pragma once

#include <string>

namespace testsupport {

class LoopDevice {
  public:
    // Makes an image of sizeMiB, formats it with mkfs.<fsType> ("ext4", "ext2",
    // or "" for none), attaches it and creates a block node at devName.
    // Ok() is false (with Reason()) when this machine cannot attach loop devices:
    // the test should then GTEST_SKIP() with the reason.
    LoopDevice(const std::string &devName, unsigned sizeMiB, const std::string &fsType = "ext4");
    // A partition of another loop device's image: that image from offsetBytes
    // on, attached as a loop device of its own with a block node at devName.
    LoopDevice(const std::string &devName, const LoopDevice &whole, unsigned long long offsetBytes);
    ~LoopDevice();  // detaches; the image lives on the sandbox's /tmp
    LoopDevice(const LoopDevice &) = delete;
    LoopDevice &operator=(const LoopDevice &) = delete;

    bool Ok() const { return ok_; }
    const std::string &Reason() const { return reason_; }
    const std::string &Loop() const { return loop_; }    // "/dev/loopN"
    const std::string &Image() const { return image_; }  // the backing file

  private:
    // Attaches the open image img from offset on and makes the node; sets ok_ or reason_.
    void Attach(int img, unsigned long long offset);
    bool owner_ = true;  // removes the image at the end
    bool ok_ = false;
    std::string reason_;
    std::string devName_, loop_, image_;
    int fd_ = -1;
};

}  // namespace testsupport
