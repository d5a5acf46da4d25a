// Staging of the new system archive on the target volume for the next start,
// and the migration backup of the system's patch files.
#pragma once

#include <cstdint>

#include "updater/updater.h"

#define UPDT_STAGED_TAR "DravUpgrade.tar"
#define UPDT_STAGED_TGZ "DravUpgrade.tar.gz"
#define UPDT_STAGED_PACKAGES "DravUpgradePackages"
#define UPDT_STAGED_INDEXDB "DravUpgradeIndexdb.tgz"
#define UPDT_MIGRATION_ROOT "/tmpRoot"
#define UPDT_MIGRATION_DIR "/.drav/patch"

// The three unpacked sizes of the patch, in KB.
struct UPDT_STAGING_SIZES {
    int64_t extractsize;
    int64_t packageextractsize;
    int64_t indexdbextractsize;
};

// Decompresses or moves "hda1.tgz" and moves "packages" and "indexdb.tgz" to
// the volume: 0, or -1 after the staged files were removed again.
int UPDTStagePatch(const char *szPatchDir, const char *szVolume, const UPDT_STAGING_SIZES *pSizes,
                   int blDecompress);
// Copies the system patch files (relative to the working directory) to the
// system partition; failures are only logged.
void UPDTMigrationBackup(void);

#define UPDT_SYSTEM_PATCH_FILES 10
#define UPDT_SYSTEM_PATCH_NAME 64
int DRAVSystemPatchFileGet(char *pBuf, int cbBuf, int *pCount);
