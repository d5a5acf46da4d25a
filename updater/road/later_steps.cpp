// The steps after the boot partition is released: BIOS, staging, migration
// backup and the configuration upgrade.
#include "core/platform/machine.h"
#include "updater/bios/bios.h"
#include "updater/configupdate/configupdate.h"
#include "updater/road/boot_steps.h"
#include "updater/staging/staging.h"

int UPDTStepBios(UPDT_RUN *pRun) {
    int rc = UPDTBiosUpgrade(pRun->blNetInstall);
    if (rc < 0) {
        UPDT_LOG("fail to upgrade BIOS");
        return UPDT_ERR_BOOT;
    }
    if (rc == 1) {
        (void)UPDTProgressSet('P', 90);
        // Give the firmware tool's writes time to settle.
        (void)qlibc::platform::Machine().wait(-1, 5);
    }
    return 0;
}

int UPDTStepStaging(UPDT_RUN *pRun) {
    // The analysis filled the patch's version record; the staging runs only after it.
    const UPDT_PATCH_VERSION &patch = pRun->patchVersion;
    UPDT_STAGING_SIZES sizes = {patch.extractsize, patch.packageextractsize,
                                patch.indexdbextractsize};
    if (UPDTStagePatch(pRun->szPatchDir, pRun->szVolume, &sizes,
                       (pRun->flags & UPDT_FLAG_DECOMPRESS) != 0) != 0)
        return UPDT_ERR_STAGING;
    return 0;
}

int UPDTStepMigration(UPDT_RUN *) {
    UPDTMigrationBackup();
    return 0;
}

int UPDTStepConfig(UPDT_RUN *) {
    UPDT_CONFIG_ORG_INFO info;
    // Without the installed release the run ends here, with whatever code it has.
    if (UPDTConfigUpdateOrgInfoGet("/etc.defaults/VERSION", "all", &info) != 0)
        return UPDT_STEP_LEAVE;
    if (UPDTConfigUpdateByVersion(static_cast<uint32_t>(info.build), info.event,
                                  g_updtConfigTable1) != 0)
        UPDT_LOG("faile to do config update");
    return 0;
}
