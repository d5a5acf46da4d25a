#include <cstring>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "drav_storage.h"
#include "updater/analysis/analysis_internal.h"

int UPDTMountRootPartition(const char *szDevPath, const char *szMountPoint) {
    if (!QLIBC_CHECK_ARG(nullptr != szDevPath, "((void *)0) != szDevPath") ||
        !QLIBC_CHECK_ARG(nullptr != szMountPoint, "((void *)0) != szMountPoint"))
        return -1;
    // Made without a program, never through a link on the way; the mount runs
    // without a shell, the paths reaching it as single arguments.
    if (!qlibc::dirs::MakeDirs(szMountPoint)) {
        UPDT_LOG("fail to make directory :%s", szMountPoint);
        return -1;
    }
    FS_INFO *info = nullptr;
    if (FSInfoGet(szMountPoint, &info) > 0 && info != nullptr &&
        strcmp(info->szDevice, szDevPath) == 0) {
        FSInfoFree(info);
        UPDT_LOG("already mounted. dev=%s, path=%s", szDevPath, szMountPoint);
        return 0;
    }
    FSInfoFree(info);
    qlibc::proc::ChildPlan plan;
    plan.pathWriter = "mount";
    int rc = qlibc::proc::RunApart({"/bin/mount", szDevPath, szMountPoint}, plan);
    if (rc != 0) {
        UPDT_LOG("mount root partition failed. devPath=%s, path=%s", szDevPath, szMountPoint);
        return rc;
    }
    return 0;
}
