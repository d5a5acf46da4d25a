#include <cstring>

#include "drav_storage.h"
#include "updater/analysis/analysis_internal.h"

int UPDTMountRootPartition(const char *szDevPath, const char *szMountPoint) {
    // Run without a shell: the paths reach the programs as single arguments.
    int rc = QLIBCExec("/bin/mkdir", "-p", szMountPoint, nullptr, nullptr);
    if (rc != 0) {
        UPDT_LOG("fail to make directory :%s", szMountPoint);
        return rc;
    }
    FS_INFO *info = nullptr;
    if (FSInfoGet(szMountPoint, &info) > 0 && info != nullptr &&
        strcmp(info->szDevice, szDevPath) == 0) {
        FSInfoFree(info);
        UPDT_LOG("already mounted. dev=%s, path=%s", szDevPath, szMountPoint);
        return 0;
    }
    FSInfoFree(info);
    rc = QLIBCExec("/bin/mount", szDevPath, szMountPoint, nullptr, nullptr);
    if (rc != 0) {
        UPDT_LOG("mount root partition failed. devPath=%s, path=%s", szDevPath, szMountPoint);
        return rc;
    }
    return 0;
}
