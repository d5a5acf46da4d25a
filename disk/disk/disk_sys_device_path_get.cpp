/*
 * Delegates the lookup with "/dev/md0" and "1" as fixed arguments.
 */
#include "disk/disk/disk_internal.h"

int DRAVDiskSysDevicePathGet(char *szDevPath, int cbDevPath) {
    return drav::disk::ModelDevicePathGet(szDevPath, cbDevPath, "/dev/md0", "1");
}
