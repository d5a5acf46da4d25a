/*
 * Runs the patch analysis on the run's own settings and passes its result through unchanged.
 */
#include <cerrno>
#include <cstring>

#include "updater/analysis/analysis.h"

int UPDTStepAnalyze(UPDT_RUN *pRun) {
    int rc = UPDTAnalyzePatch(pRun->szPatchDir, pRun->blNetInstall, &pRun->patchVersion);
    if (rc != 0) UPDT_LOG("fail to analyze, error = %d, %s", rc, strerror(errno));
    return rc;
}
