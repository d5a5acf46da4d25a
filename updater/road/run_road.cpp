#include <unistd.h>

#include <cstdio>

#include "updater/updater.h"

namespace {

bool Skipped(const UPDT_RUN *pRun, unsigned skip) {
    return ((skip & UPDT_SKIP_GROUP) && (pRun->flags & UPDT_FLAG_GROUP)) ||
           ((skip & UPDT_SKIP_REINSTALL) && (pRun->flags & UPDT_FLAG_REINSTALL)) ||
           ((skip & UPDT_SKIP_NETINSTALL) && pRun->blNetInstall);
}

void ReleaseBoot(UPDT_RUN *pRun, const UPDT_ROAD *pRoad) {
    if (pRun->blBootMounted && pRoad->pfnBootLock != nullptr) pRoad->pfnBootLock(pRun);
    pRun->blBootMounted = 0;
}

// After a failure that may have touched the boot partition, and after success:
// put the old images back unless -g, then remove the backup directory.
// Returns false when the partition could not be mounted again or an image was
// not restored: the backup is then the only copy of old images and must stay.
bool RollbackDecision(UPDT_RUN *pRun, const UPDT_ROAD *pRoad) {
    if (pRun->code != 0 && !(pRun->flags & UPDT_FLAG_GROUP)) {
        if (pRoad->pfnBootUnlock != nullptr) {
            if (pRoad->pfnBootUnlock(pRun) != 0) {
                UPDT_LOG("fail to rollback flash (mount)");
                return false;
            }
            pRun->blBootMounted = 1;
        }
        bool restored = pRoad->pfnRestoreImages == nullptr || pRoad->pfnRestoreImages(pRun) == 0;
        if (!restored) UPDT_LOG("fail to rollback flash (restore)");
        ReleaseBoot(pRun, pRoad);
        if (!restored) return false;
    }
    if (pRoad->pfnRemoveBackup != nullptr) (void)pRoad->pfnRemoveBackup(pRun);
    return true;
}

int End(UPDT_RUN *pRun) {
    if (pRun->fdSavedDir >= 0) {
        if (fchdir(pRun->fdSavedDir) != 0) pRun->code = UPDT_ERR_RESTORE_CWD;
        close(pRun->fdSavedDir);
        pRun->fdSavedDir = -1;
    }
    if (pRun->code == 0) {
        (void)UPDTProgressSet(pRun->stage, 0);
        return 0;
    }
    char msg[96];
    snprintf(msg, sizeof(msg), "Failed to accomplish the update! (errno = %d)", pRun->code);
    UPDT_LOG("%s", msg);
    UPDTLogWrite(msg);
    (void)UPDTProgressSet(pRun->stage, -pRun->code);
    return pRun->code;
}

}  // namespace

int UPDTRunRoad(UPDT_RUN *pRun, const UPDT_ROAD *pRoad) {
    bool rollback = true;  // success reaches the rollback decision too
    for (int i = 0; i < pRoad->nSteps; ++i) {
        const UPDT_ROAD_STEP &step = pRoad->steps[i];
        if (step.progressBefore != UPDT_NO_PROGRESS) {
            pRun->stage = step.stage;
            (void)UPDTProgressSet(step.stage, step.progressBefore);
        }
        if (Skipped(pRun, step.skip)) continue;
        pRun->stage = step.stage;
        int rc = step.pfnRun(pRun);
        if (rc == 0) {
            if (step.progressAfter != UPDT_NO_PROGRESS)
                (void)UPDTProgressSet(pRun->stage, step.progressAfter);
            continue;
        }
        if (rc > 0) pRun->code = rc;
        if (step.pfnOnFail != nullptr) step.pfnOnFail(pRun);
        ReleaseBoot(pRun, pRoad);
        rollback = rc == UPDT_STEP_LEAVE || step.onFail == UPDT_FAIL_ROLLBACK;
        break;
    }
    if (rollback) (void)RollbackDecision(pRun, pRoad);
    return End(pRun);
}
