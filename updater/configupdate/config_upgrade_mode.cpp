/*
 * Reads the installed release once and runs both step tables against it, the first table before
 * the second. Without that release no step runs.
 */
#include "updater/configupdate/configupdate.h"

int UPDTConfigUpgradeRun(UPDT_RUN *pRun, const UPDT_CONFIG_UPDATE_ENTRY *pFirst,
                         const UPDT_CONFIG_UPDATE_ENTRY *pSecond) {
    UPDT_CONFIG_ORG_INFO info;
    if (UPDTConfigUpdateOrgInfoGet(pRun->szVersionFile, pRun->szEvent, &info) != 0) return -1;
    // Both tables always run; either failing fails the mode.
    int first = UPDTConfigUpdateByVersion(static_cast<uint32_t>(info.build), info.event, pFirst);
    // Run into a variable first: called inside the || below, it would be skipped after a failure
    // of the first table.
    int second = UPDTConfigUpdateByVersion(static_cast<uint32_t>(info.build), info.event, pSecond);
    return first < 0 || second < 0 ? -1 : 0;
}

int UPDTConfigUpgradeMode(UPDT_RUN *pRun) {
    return UPDTConfigUpgradeRun(pRun, g_updtConfigTable1, g_updtConfigTable2);
}
