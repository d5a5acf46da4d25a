/*
 * Finds the device of the disk's system partition and mounts it on kRootMount; either failure
 * gives one run code.
 */
#include "updater/analysis/analysis_internal.h"

#include "drav_disk.h"

namespace updt {

int MountDiskSystem() {
    char dev[32] = "";
    if (DRAVDiskSysDevicePathGet(dev, sizeof(dev)) != 0 ||
        UPDTMountRootPartition(dev, kRootMount) != 0) {
        UPDT_LOG("fail to mount root partition at %s", kRootMount);
        return UPDT_ERR_MOUNT_ROOT;
    }
    return 0;
}

}  // namespace updt
