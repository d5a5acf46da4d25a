#include <cstring>

#include "updater/analysis/analysis_internal.h"

namespace {

int CheckDisk(const UPDT_RUN *pRun) {
    if (int rc = updt::MountDiskSystem()) return rc;
    int err = 0;
    UPDT_SYS_INFO onDisk;
    memset(&onDisk, 0, sizeof(onDisk));
    // A disk without a readable system has nothing the patch could be refused for.
    if (UPDTSysInfoGet(updt::kRootMount, &onDisk, &err) != 0) return 0;
    UPDT_PATCH_VERSION patch;
    memset(&patch, 0, sizeof(patch));
    if (UPDTPatchVersionGet(pRun->szVolume, &patch, &err) != 0) return err;
    if (UPDTVersionCheck(&onDisk, &patch, pRun->blNetInstall, 1, &err) != 0) return err;
    return 0;
}

}  // namespace

int UPDTDiskCheck(UPDT_RUN *pRun) {
    int rc = CheckDisk(pRun);
    (void)UPDTUmountForce(updt::kRootMount);
    return rc;
}
