#include "drav_disk.h"
#include "updater/analysis/analysis_internal.h"

int UPDTSysPartIsResizable(uint64_t s1) {
    long long s3 = RCPartitionConfigs(3, "/dev/hda", nullptr, nullptr);
    if (s3 < 0) {
        UPDT_LOG("RCPartitionConfigs(/dev/hda3) failed");
        return 0;
    }
    if (s3 <= 1333331) {
        UPDT_LOG("System Partition is not resizeable. (%llu)", static_cast<unsigned long long>(s3));
        return 0;
    }
    // The two old layouts whose system partition the installer can grow.
    return s1 == 273042 || s1 == 530082 ? 1 : 0;
}
