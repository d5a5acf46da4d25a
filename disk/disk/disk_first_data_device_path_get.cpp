/*
 * Gives /dev/md2 on RAID models, and /dev/sda3 on others without SAS.
 */
#include "disk/disk/disk_internal.h"

int DRAVDiskFirstDataDevicePathGet(char *szDevPath, int cbDevPath) {
    return drav::disk::ModelDevicePathGet(szDevPath, cbDevPath, "/dev/md2", "3");
}
