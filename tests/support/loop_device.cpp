/*
 * Backs a loop device with an image file in "/tmp" and gives it a second block node under the name
 * the test wants. Both constructors end in Attach, which records either success or a reason, and
 * the destructor undoes only what was reached. The descriptor in fd_ keeps the device attached, so
 * it stays open for the object's life.
 */
#include "support/loop_device.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/child.h"

namespace testsupport {

LoopDevice::LoopDevice(const std::string &devName, unsigned sizeMiB, const std::string &fsType)
    : devName_(devName) {
    // The process id keeps parallel test processes apart, the counter the devices within one
    // process.
    static int serial = 0;
    image_ = "/tmp/loopimg." + std::to_string(getpid()) + "." + std::to_string(serial++);
    int img = open(image_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (img < 0 || ftruncate(img, static_cast<off_t>(sizeMiB) << 20) != 0) {
        reason_ = "cannot make image: " + std::string(strerror(errno));
        if (img >= 0) close(img);
        return;
    }
    if (!fsType.empty()) {
        auto r = RunChild({"/sbin/mkfs." + fsType, "-q", "-F", image_});
        if (r.status != 0) {
            reason_ = "mkfs." + fsType + " failed: " + r.err;
            close(img);
            return;
        }
    }
    Attach(img, 0);
    close(img);
}

// Opens the image by its path, so whole must still exist here; owner_ is false because whole
// removes the file.
LoopDevice::LoopDevice(const std::string &devName, const LoopDevice &whole,
                       unsigned long long offsetBytes)
    : owner_(false), devName_(devName), image_(whole.image_) {
    int img = open(image_.c_str(), O_RDWR | O_CLOEXEC);
    if (img < 0) {
        reason_ = "cannot open image: " + std::string(strerror(errno));
        return;
    }
    Attach(img, offsetBytes);
    close(img);
}

void LoopDevice::Attach(int img, unsigned long long offset) {
    int ctl = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (ctl < 0) {
        reason_ = "no /dev/loop-control: " + std::string(strerror(errno));
        return;
    }
    // Another test may take the same free device between the query and the
    // attach; ask again then.
    for (int attempt = 0; attempt < 20 && fd_ < 0; ++attempt) {
        int n = ioctl(ctl, LOOP_CTL_GET_FREE);
        if (n < 0) break;
        loop_ = "/dev/loop" + std::to_string(n);
        struct stat st;
        // The kernel may hand out a number that has no node in this "/dev" yet; 7 is the major
        // number of loop devices.
        if (stat(loop_.c_str(), &st) != 0)
            (void)mknod(loop_.c_str(), S_IFBLK | 0660, makedev(7, n));
        int fd = open(loop_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) break;
        loop_config cfg;
        memset(&cfg, 0, sizeof(cfg));
        cfg.fd = static_cast<__u32>(img);
        // With autoclear the kernel detaches the device at its last close, so a test process that
        // dies leaves none attached.
        cfg.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        cfg.info.lo_offset = offset;
        if (ioctl(fd, LOOP_CONFIGURE, &cfg) == 0) {
            fd_ = fd;
        } else {
            close(fd);
            if (errno != EBUSY) break;
        }
    }
    // Saved first, as closing the control device may overwrite the errno that the reason is made
    // from.
    int e = errno;
    close(ctl);
    if (fd_ < 0) {
        reason_ = "cannot attach a loop device: " + std::string(strerror(e));
        return;
    }
    struct stat st;
    (void)unlink(devName_.c_str());
    // The new node carries the loop device's own number, so opening either name reaches the same
    // device. If this fails, ok_ stays false but fd_ is set, and the destructor still detaches.
    if (fstat(fd_, &st) != 0 || mknod(devName_.c_str(), S_IFBLK | 0660, st.st_rdev) != 0) {
        reason_ = "cannot make " + devName_ + ": " + std::string(strerror(errno));
        return;
    }
    ok_ = true;
}

LoopDevice::~LoopDevice() {
    if (fd_ >= 0) {
        // Autoclear detaches once the last user (a mount, too) lets go.
        (void)ioctl(fd_, LOOP_CLR_FD, 0);
        close(fd_);
    }
    if (ok_) (void)unlink(devName_.c_str());
    if (owner_) (void)unlink(image_.c_str());
}

}  // namespace testsupport
