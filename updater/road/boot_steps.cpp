// The steps on the boot partition: its lock, the images and their verification.
#include <cerrno>
#include <string>

#include "core/cxx/dirs.h"
#include "updater/boot/boot.h"
#include "updater/road/boot_steps.h"

// No result of the load is checked, so this step always returns 0.
int UPDTStepImageTableLoad(UPDT_RUN *) {
    UPDTImageTableLoad();
    UPDT_LOG("The DravBoot partitions exist.");
    return 0;
}

// The flag is set only after the unlock worked, and UPDTStepRelease clears it. Leftover temporary
// images can be removed only once the partition is open.
int UPDTStepBootMount(UPDT_RUN *pRun) {
    if (DRAVBootPartUnlock() != 0) {
        UPDT_LOG("fail to unlock boot partition");
        return UPDT_ERR_BOOT;
    }
    pRun->blBootMounted = 1;
    UPDTImageTempsRemove(DRAV_BOOT_MOUNT);  // what a killed run left
    return 0;
}

int UPDTStepImageTable(UPDT_RUN *) {
    if (DRAVBootInitPatch() != 0) {
        UPDT_LOG("fail to initialize patch info");
        return UPDT_ERR_BOOTLOADER;
    }
    return 0;
}

// Uses the run's volume, the same one UPDTStepInstallUndo and UPDTRoadRestoreImages restore from.
int UPDTStepBackup(UPDT_RUN *pRun) {
    if (UPDTBackupImages(pRun->szVolume) != 0) {
        UPDT_LOG("failed to backup images");
        return UPDT_ERR_BACKUP;
    }
    return 0;
}

int UPDTStepInstall(UPDT_RUN *pRun) {
    if (UPDTInstallImages(pRun->szPatchDir, (pRun->flags & UPDT_FLAG_REINSTALL) != 0) != 0) {
        UPDT_LOG("failed to install images");
        return UPDT_ERR_SPACE;
    }
    return 0;
}

// The restore's result is dropped, as an undo has no code to return.
void UPDTStepInstallUndo(UPDT_RUN *pRun) {
    (void)UPDTRestoreImages(pRun->szVolume);
}

int UPDTStepVerify(UPDT_RUN *pRun) {
    if (DRAVBootVerifyPatch((pRun->flags & UPDT_FLAG_GROUP) != 0) != 0) {
        UPDT_LOG("failed to verify images");
        return UPDT_ERR_BOOT;
    }
    return 0;
}

// The lock's result is ignored: the flag is cleared and the road goes on either way.
int UPDTStepRelease(UPDT_RUN *pRun) {
    (void)DRAVBootPartLock();
    pRun->blBootMounted = 0;
    return 0;
}

// Opens the partition again for work after UPDTStepRelease has locked it, as when a later step
// fails and the images must be restored. It leaves blBootMounted alone; UPDTRoadBootLock is its
// counterpart.
int UPDTRoadBootUnlock(UPDT_RUN *) {
    if (DRAVBootPartUnlock() != 0) return -1;
    UPDTImageTempsRemove(DRAV_BOOT_MOUNT);
    return 0;
}

void UPDTRoadBootLock(UPDT_RUN *) {
    (void)DRAVBootPartLock();
}

int UPDTRoadRestoreImages(UPDT_RUN *pRun) {
    return UPDTRestoreImages(pRun->szVolume);
}

int UPDTRoadRemoveBackup(UPDT_RUN *pRun) {
    std::string path = std::string(pRun->szVolume) + "/" + UPDT_BACKUP_DIR;
    // Through the walk, never a link on the way: the folder lies in a volume,
    // where a share of that name could put another's tree.
    qlibc::dirs::Place place;
    // A missing parent folder means there is no backup to remove, so ENOENT counts as success.
    // Once the parent is open, RemoveTree's result decides.
    if (qlibc::dirs::OpenParent(path, &place)
            ? qlibc::dirs::RemoveTree(place.dir.Get(), place.name.c_str())
            : errno == ENOENT)
        return 0;
    UPDT_LOG("fail to remove %s [%m]", path.c_str());
    return -1;
}
