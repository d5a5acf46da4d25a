/*
 * Detaches a mount point by running umount with -f and returns that command's result to the
 * caller.
 */
#include "core/cxx/child.h"
#include "updater/analysis/analysis_internal.h"

int UPDTUmountForce(const char *szMountPoint) {
    if (!QLIBC_CHECK_ARG(nullptr != szMountPoint, "((void *)0) != szMountPoint")) return -1;
    qlibc::proc::ChildPlan plan;
    plan.pathWriter = "umount";
    return qlibc::proc::RunApart({"/bin/umount", "-f", szMountPoint}, plan);
}
