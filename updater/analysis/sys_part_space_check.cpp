/*
 * Decides whether the system partition can hold a patch of the given size in KB: 1 when it fits, 0
 * when it does not or when the partition's size cannot be read. That size comes from /dev/md0 with
 * RAID support, otherwise from the first partition of /dev/hda.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>

#include "core/cxx/owners.h"
#include "drav_disk.h"
#include "updater/analysis/analysis_internal.h"

namespace {

constexpr int64_t kReserveKB = 10240;
// Used in place of the measured size when the partition can be grown. With the reserve, the
// largest patch that fits is 361431 - 10240 = 351191 KB.
constexpr uint32_t kResizableKB = 361431;

// The size of the system partition in KB; false when it cannot be had.
bool SysPartSizeKB(uint32_t *pKB) {
    if (QLIBCINFOSupportRaid()) {
        const char *dev = "/dev/md0";
        qlibc::Fd fd(open(dev, O_RDONLY | O_CLOEXEC));
        if (!fd.Ok()) {
            UPDT_LOG("Failed to open [%s]", dev);
            return false;
        }
        uint64_t bytes = 0;
        if (ioctl(fd.Get(), BLKGETSIZE64, &bytes) != 0) {
            UPDT_LOG("Failed to ioctl get size [BLKGETSIZE64]");
            return false;
        }
        *pKB = static_cast<uint32_t>(bytes >> 10);
        return true;
    }
    // The count is in 512-byte sectors, so half of it is KB: 1000000 sectors give 500000 KB.
    long long sectors = RCPartitionConfigs(1, "/dev/hda", nullptr, nullptr);
    if (sectors < 0) {
        UPDT_LOG("RCPartitionConfigs(/dev/hda1) failed");
        return false;
    }
    *pKB = UPDTSysPartIsResizable(static_cast<uint64_t>(sectors))
               ? kResizableKB
               : static_cast<uint32_t>(static_cast<uint64_t>(sectors) / 2);
    return true;
}

}  // namespace

int UPDTSysPartSpaceCheck(int64_t extractsize) {
    // Saturated: a hostile size must not overflow into a small requirement.
    int64_t need = extractsize > INT64_MAX - kReserveKB ? INT64_MAX : extractsize + kReserveKB;
    uint32_t sizeKB;
    if (!SysPartSizeKB(&sizeKB)) return 0;
    if (need <= static_cast<int64_t>(sizeKB)) return 1;
    UPDT_LOG("System Partition is not sufficient. (%lu < %lld)", static_cast<unsigned long>(sizeKB),
             static_cast<long long>(need));
    return 0;
}
