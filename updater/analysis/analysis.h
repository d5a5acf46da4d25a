// The analysis of a patch against the installed system, and the disk check.
#pragma once

#include "updater/updater.h"

// The patch's VERSION in szDir: 0, or -1 with *pErr 7 or 9 (no code for NULL arguments).
int UPDTPatchVersionGet(const char *szDir, UPDT_PATCH_VERSION *pVer, int *pErr);
// The system installed under szRoot ("/" or "/tmpRoot"): 0, or -1 with *pErr 6 or 8.
int UPDTSysInfoGet(const char *szRoot, UPDT_SYS_INFO *pInfo, int *pErr);
// Whether the installed release may take the patch: 0, or -1 with *pErr 10, 13 or 20.
int UPDTVersionCheck(const UPDT_SYS_INFO *pSys, const UPDT_PATCH_VERSION *pPatch, int blNetInstall,
                     int blEqualAllowed, int *pErr);
// 1 when the system partition holds extractsize KB plus the reserve, else 0.
int UPDTSysPartSpaceCheck(int64_t extractsize);
// 1 when the system partition of partition-1 size s1 (sectors) counts as resizable.
int UPDTSysPartIsResizable(uint64_t s1);
// Mounts the device on the mount point: 0, or the failed command's exit status.
int UPDTMountRootPartition(const char *szDevPath, const char *szMountPoint);
// The exit status of "/bin/umount -f" on the mount point.
int UPDTUmountForce(const char *szMountPoint);
// The whole analysis of the patch in szPatchDir: 0, or the run code of the refusal.
int UPDTAnalyzePatch(const char *szPatchDir, int blNetInstall, UPDT_PATCH_VERSION *pVer);

// The update mode's analysis step, and the disk-check mode.
int UPDTStepAnalyze(UPDT_RUN *pRun);
int UPDTDiskCheck(UPDT_RUN *pRun);
