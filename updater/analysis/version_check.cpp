/*
 * Decides whether a patch may go over the present system, testing the major versions, then the
 * system's release, then the build numbers. The first of these tests to fail sets the code in pErr
 * and returns -1.
 */
#include <cstdio>

#include "updater/analysis/analysis_internal.h"

int UPDTVersionCheck(const UPDT_SYS_INFO *pSys, const UPDT_PATCH_VERSION *pPatch, int blNetInstall,
                     int blEqualAllowed, int *pErr) {
    if (pSys == nullptr || pPatch == nullptr || pErr == nullptr) {
        UPDT_LOG("bad parameters");
        return -1;
    }
    if (pSys->majorversion <= 1 || pPatch->majorversion <= 1) {
        UPDT_LOG("orgMajorVersion=%d, patch version: %d", pSys->majorversion, pPatch->majorversion);
        *pErr = UPDT_ERR_MAJOR;
        return -1;
    }
    // A running system must first reach the release this patch upgrades from;
    // the installer of a network install writes the whole system anyway.
    if (!blNetInstall && pSys->version < 400) {
        UPDT_LOG("orgKVXVersion=%d", pSys->version);
        // A version of 200 gets the first message and 201 to 399 the second, while 400 passes the
        // test above.
        UPDTMessageSet(pSys->version <= 200 ? "Please upgrade to KVX 2.2 first."
                                            : "Please upgrade to KVX 4.0 first.");
        *pErr = UPDT_ERR_TOO_OLD;
        return -1;
    }
    // Only build numbers count here: with 2378 on both sides the patch passes just when
    // blEqualAllowed is set, and a higher major version does not make up for a lower build.
    bool newer = blEqualAllowed ? pPatch->buildnumber >= pSys->buildnumber
                                : pPatch->buildnumber > pSys->buildnumber;
    UPDT_LOG("orgBuildNumber = %d, newBuildNumber=%d", pSys->buildnumber, pPatch->buildnumber);
    if (!newer) {
        *pErr = UPDT_ERR_VERSION;
        return -1;
    }
    char line[160];
    snprintf(line, sizeof(line), "Upgrade from version %d.%d.%d.%d to version %d.%d.%d.%d",
             pSys->majorversion, pSys->minorversion, pSys->buildphase, pSys->buildnumber,
             pPatch->majorversion, pPatch->minorversion, pPatch->buildphase, pPatch->buildnumber);
    UPDTLogWrite(line);
    return 0;
}
