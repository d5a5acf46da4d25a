// Steps of the update mode; each returns 0 or the run code of its failure.
#pragma once

#include "updater/updater.h"

int UPDTStepPlatform(UPDT_RUN *pRun);       // U1
int UPDTStepOpenWorkDir(UPDT_RUN *pRun);    // U2
int UPDTStepEnterPatchDir(UPDT_RUN *pRun);  // U3
int UPDTStepBootLoader(UPDT_RUN *pRun);     // U5
int UPDTStepSuccess(UPDT_RUN *pRun);        // U15
