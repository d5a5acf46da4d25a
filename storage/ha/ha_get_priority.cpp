/*
 * Reads the calling process's nice value and I/O priority, returning 1 with both outputs set or 0
 * with neither touched.
 */
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "storage/ha/ha_internal.h"

int DRAVHAGetPriority(int *pNice, int *pIOPrio) {
    if (pNice == nullptr || pIOPrio == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    // -1 is also a nice value: only errno tells a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (nice == -1 && errno != 0) return 0;
    // Called through syscall() because glibc has no wrapper for ioprio_get.
    const long ioPrio = syscall(SYS_ioprio_get, drav::ha::kIOPrioWhoProcess, getpid());
    if (ioPrio < 0) return 0;
    *pNice = nice;
    *pIOPrio = static_cast<int>(ioPrio);
    return 1;
}
