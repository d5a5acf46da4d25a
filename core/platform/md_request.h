// Requests on an open md array, as a table of operation functions: the md
// array information, the size of the block device, the appliance kernel's
// sync-status and array-status requests, and the device number behind the
// descriptor. The real table issues the ioctls. This kernel has no md driver,
// so when the directory kMachineFixtureDir exists the fixture table answers
// from files under "<fixture>/md/<device name>/":
//   "array_info"   lines "<field> <value>" (major_version, minor_version,
//                  patch_version, level, size, nr_disks, raid_disks, md_minor,
//                  active_disks, working_disks, failed_disks, spare_disks,
//                  layout, chunk_size); absent: ENODEV, as for a stopped array
//   "size"         the size in bytes
//   "sync_status"  three numbers: scheduled or running, done, total
//   "array_status" one number: 0 normal, 1 degraded, 2 crashed
//   "dev"          "<major>:<minor>" of the device (absent: fstat's answer)
//   "<file>.errno" an errno number with which that request fails instead
// A request whose file is absent fails with ENOTTY, as an unknown ioctl does.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <linux/raid/md_u.h>

#pragma GCC visibility push(default)

namespace qlibc::platform {

// Every operation returns -1 with errno set on failure, as ioctl does.
struct MdRequestOps {
    int (*getArrayInfo)(int fd, mdu_array_info_t *pInfo);
    int (*getSize64)(int fd, uint64_t *pBytes);
    // Three values: non-zero while a resync or recovery is scheduled or
    // running, the amount done, the total amount.
    int (*getSyncStatus)(int fd, uint64_t pValues[3]);
    // 0 normal, 1 degraded, 2 crashed.
    int (*getArrayStatus)(int fd, int *pStatus);
    // The device number of the node behind the descriptor.
    int (*getDeviceNumber)(int fd, dev_t *pDev);
};

// The table in force (see core/platform/seam.h).
const MdRequestOps &MdRequest();

}  // namespace qlibc::platform

#pragma GCC visibility pop
