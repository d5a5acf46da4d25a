/*
 * Sets the caller's CPU and I/O priority, ignoring failures; glibc has no ioprio_set wrapper,
 * hence syscall.
 */
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "storage/ha/ha_internal.h"

void DRAVHASetPriority(int nice, int ioPrio) {
    (void)setpriority(PRIO_PROCESS, 0, nice);
    (void)syscall(SYS_ioprio_set, drav::ha::kIOPrioWhoProcess, getpid(), ioPrio);
}
