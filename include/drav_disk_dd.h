/*
 * Disks and devices: the progress of a copy or wipe that the appliance's dd
 * makes on a disk ("/tmp/dravdd.<disk>.<pid>" holds "done/total" in bytes).
 */
#ifndef DRAV_DISK_DD_H
#define DRAV_DISK_DD_H

#include <stdint.h>

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Done and total MiB of the live dd run on the disk: 0 (outputs untouched
 * when none runs), -1 for bad arguments or a file of another form. */
int DRAVDiskDDStatusGet(const char *szDisk, uint64_t *pDoneMiB, uint64_t *pTotalMiB);
/* Ends the live dd run on the disk (SIGKILL): 0, also when none runs; -1 when
 * the progress file is not root's regular file, its process no dd, or the
 * signal fails. */
int DRAVDiskDDKill(const char *szDisk);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_DISK_DD_H */
