// Steps of the update mode from the boot partition to the end, and the road's
// operations for the rollback decision; each step returns 0 or its run code.
#pragma once

#include "updater/updater.h"

int UPDTStepImageTableLoad(UPDT_RUN *pRun);  // U1: the table from its template
int UPDTStepBootMount(UPDT_RUN *pRun);       // U6
int UPDTStepImageTable(UPDT_RUN *pRun);      // U7
int UPDTStepBackup(UPDT_RUN *pRun);          // U8
int UPDTStepInstall(UPDT_RUN *pRun);         // U9
void UPDTStepInstallUndo(UPDT_RUN *pRun);    // U9's restore at once
int UPDTStepVerify(UPDT_RUN *pRun);          // U10
int UPDTStepRelease(UPDT_RUN *pRun);         // U11
int UPDTStepBios(UPDT_RUN *pRun);            // U12
int UPDTStepStaging(UPDT_RUN *pRun);         // U13
int UPDTStepMigration(UPDT_RUN *pRun);       // U13, after the staging
int UPDTStepConfig(UPDT_RUN *pRun);          // U14

int UPDTRoadBootUnlock(UPDT_RUN *pRun);
void UPDTRoadBootLock(UPDT_RUN *pRun);
int UPDTRoadRestoreImages(UPDT_RUN *pRun);
int UPDTRoadRemoveBackup(UPDT_RUN *pRun);
