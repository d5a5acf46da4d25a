/*
 * Decides whether a patch may be installed and returns 0 or the run code of the first check that
 * refuses it. Analyze reads the patch's version, checks the room on the system partition, then the
 * running system's release and model, and last the volumes through CheckPackageSize. Only a
 * network install goes on to CheckSystemOnDisk, which mounts the disk's system for a second
 * release check. UPDTAnalyzePatch clears the caller's version before all this and, for a network
 * install, unmounts afterwards even when an earlier check refused and nothing was mounted.
 */
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "drav_storage.h"
#include "updater/analysis/analysis_internal.h"

namespace {

constexpr char kStep[] = "CheckPackageSize";

// Room for the unpacked packages: an internal volume, when any is mounted
// read-write, must have more than twice their size free.
int CheckPackageSize(int64_t packageextractsize) {
    QLIBSZLIST *list = QLIBCSzListAlloc(1024);
    if (list == nullptr) {
        UPDT_LOG("%s, err=%d", kStep, -1);
        return UPDT_ERR_SPACE;
    }
    FS_PATH_FILTER filter = {"/volume", DRAV_FS_MODE_RW};
    if (DRAVFSPathEnum(&filter, &list) != 0) {
        UPDT_LOG("Failed to enumerate file system path, errno=%d \n", QLIBCErrGet());
        UPDT_LOG("%s, err=%d", kStep, -1);
        QLIBCSzListFree(list);
        return UPDT_ERR_SPACE;
    }
    // Doubling more than half of INT64_MAX would overflow, so the need is capped there, and no
    // volume can meet it.
    int64_t need = packageextractsize > INT64_MAX / 2 ? INT64_MAX : packageextractsize * 2;
    int internal = 0, external = 0;
    bool room = false;
    for (int i = 0; i < list->nItem && !room; ++i) {
        const char *path = QLIBCSzListGet(list, i);
        DRAV_VOLUME_ID id;
        if (DRAVVolumeTypeGet(path, &id) != 1 || id.kind != DRAV_VOLUME_INTERNAL) {
            ++external;
            continue;
        }
        ++internal;
        uint64_t freeKB = DRAVFSGetFSAvailSize(path) >> 10;
        // A negative need counts as met; cast to unsigned it would be huge and never met. One
        // volume with room ends the loop.
        room = need < 0 || freeKB > static_cast<uint64_t>(need);
    }
    if (internal > 0)
        UPDT_LOG("[%s] Find [%d] internal volume, external volume count= [%d]", kStep, list->nItem,
                 external);
    QLIBCSzListFree(list);
    if (internal > 0 && !room) {
        char msg[160];
        // The need is in KB: packages of 5000 KB need 10000, and 10000 >> 10 is 9, so the added 1
        // gives 10.00 MB and the message never understates it.
        snprintf(msg, sizeof(msg),
                 "Insufficient capacity for update. Please make sure the volume has at least %.2f "
                 "MB available.",
                 static_cast<double>((need >> 10) + 1));
        UPDTMessageSet(msg);
        UPDT_LOG("%s, err=%d", kStep, -1);
        return UPDT_ERR_SPACE;
    }
    UPDT_LOG("%s, err=%d", kStep, 0);
    return 0;
}

// A network install also checks the system already on the disk, when there is one.
int CheckSystemOnDisk(const UPDT_PATCH_VERSION *pVer) {
    if (int rc = updt::MountDiskSystem()) return rc;
    UPDT_SYS_INFO onDisk;
    memset(&onDisk, 0, sizeof(onDisk));
    int err = 0;
    if (UPDTSysInfoGet(updt::kRootMount, &onDisk, &err) != 0) return 0;
    // An equal release passes here, while Analyze hands in 0 for the running system.
    if (UPDTVersionCheck(&onDisk, pVer, 1, 1, &err) != 0) return err;
    return 0;
}

int Analyze(const char *szPatchDir, int blNetInstall, UPDT_PATCH_VERSION *pVer) {
    int err = 0;
    if (UPDTPatchVersionGet(szPatchDir, pVer, &err) != 0) return err;
    if (!UPDTSysPartSpaceCheck(pVer->extractsize)) {
        UPDTMessageSet(
            "System volume is insufficient to extract upgrade patch, please backup all "
            "files and restore to factory default.");
        return UPDT_ERR_SPACE;
    }
    UPDT_SYS_INFO sys;
    memset(&sys, 0, sizeof(sys));
    if (UPDTSysInfoGet("/", &sys, &err) != 0) return err;
    if (UPDTVersionCheck(&sys, pVer, blNetInstall, 0, &err) != 0) return err;
    if (strncasecmp(sys.unique, pVer->unique, 32) != 0) {
        UPDT_LOG("Org Unique = [%s], New Unique=[%s]", sys.unique, pVer->unique);
        return UPDT_ERR_MODEL;
    }
    int rc = CheckPackageSize(pVer->packageextractsize);
    if (rc != 0) return rc;
    return blNetInstall ? CheckSystemOnDisk(pVer) : 0;
}

}  // namespace

int UPDTAnalyzePatch(const char *szPatchDir, int blNetInstall, UPDT_PATCH_VERSION *pVer) {
    if (pVer == nullptr) return UPDT_ERR_READ_PATCH_VERSION;
    memset(pVer, 0, sizeof(*pVer));
    int rc = Analyze(szPatchDir, blNetInstall, pVer);
    // The disk's system partition never stays mounted after the analysis.
    if (blNetInstall) (void)UPDTUmountForce(updt::kRootMount);
    return rc;
}
