// The boot partition: its lock (semaphore, install flag, mount) and the boot
// images the update replaces on it (image table, backup, install, restore,
// verification).
#pragma once

#include <cstdint>
#include <string>

#include "updater/updater.h"

#define DRAV_BOOT_DEVICE "/dev/dravboot2"
#define DRAV_BOOT_MOUNT "/tmp/bootmnt"
#define DRAV_BOOT_SEM_KEY 0x16550646
#define DRAV_INSTALL_FLAG "/proc/sys/kernel/drav_install_flag"

// Mode 1 takes the semaphore, raises the install flag and mounts szDevice (NULL:
// DRAV_BOOT_DEVICE) on DRAV_BOOT_MOUNT: 0, or -1 with the lock released. Mode 0
// unmounts and releases: always 0.
int DRAVBootPartMountSet(const char *szDevice, int mode);
int DRAVBootPartUnlock(void);
int DRAVBootPartLock(void);
int DRAVBootSemGet(int *pSemId);  // 1 when the id is known, else 0
int DRAVBootSemSignal(void);      // 1, or 0
int DRAVBootRelease(void);        // 1, or 0 when the flag was not lowered

// The lock's diagnostics carry the module's name "boot_lock" as their place.
#define DRAV_BOOT_LOG(fmt, ...) \
    QLIBC_LOG_OP(LOG_ERR, "boot_lock", ": " fmt __VA_OPT__(, ) __VA_ARGS__)

// One row of the image table.
struct PATCHINFO {
    const char *partition;  // the image's slot
    const char *file;       // its file in the patch directory and on the boot partition
    uint32_t start;
    uint32_t datalen;  // bytes it occupies (512-byte blocks times 512)
    uint32_t size;
    int32_t balance;
    int32_t nblock;
    int32_t fneedupdate;  // the patch carries it
    int32_t required;     // the patch must carry it
};

#define UPDT_IMAGE_COUNT 8
#define UPDT_BACKUP_DIR "dravb@ckup"
#define UPDT_CHECKSUM_FILE "checksum.drav"

// The run's image table, loaded from its template at the start of the update.
extern PATCHINFO g_patchInfo[UPDT_IMAGE_COUNT];
extern int g_patchInfoCount;
void UPDTImageTableLoad(void);

// What the rollback needs to know beside the table, per row: whether the image
// was on the boot partition before the install, and whether this run backed it
// up. An image is removed by a restore only when it was not there before, and
// put back only from a backup of this run.
struct UPDT_IMAGE_STATE {
    int blOnBoot;
    int blBackedUp;
};
extern UPDT_IMAGE_STATE g_imageState[UPDT_IMAGE_COUNT];

// Copies of images beside their place: "<dir>/.dravnew.<file>", a prefix that
// no image has, so that the next run knows what a killed one left behind.
#define UPDT_IMAGE_TEMP_PREFIX ".dravnew."
std::string UPDTImageTempName(const char *szDir, const char *szFile);
// Copies szSource to the temporary name of szFile in szDir and syncs it: 0, or
// -1 with errno set and no temporary file left.
int UPDTImageStage(const char *szSource, const char *szDir, const char *szFile);
// Renames the staged copy over "<dir>/<file>": 0, or -1 with errno set.
int UPDTImageCommit(const char *szDir, const char *szFile);
// Stage, commit and a sync of the directory: the file is the old one or the new
// one whole at every instant. Where the directory has no room for both, the new
// one is written over the old one instead. 0, or -1 with errno set.
int UPDTImageCopy(const char *szSource, const char *szDir, const char *szFile);
// Removes the temporary names left in szDir by a run that was killed.
void UPDTImageTempsRemove(const char *szDir);

// Fills the table from the patch directory (the working directory) and the
// mounted boot partition: 0, or -1 when a required image is missing or a file
// cannot be examined.
int DRAVBootInitPatch(void);
// Copies the present images to "<volume>/dravb@ckup": 0 or -1.
int UPDTBackupImages(const char *szVolume);
// "<volume>/dravb@ckup" entered from "/" without a link on the way, and only
// when it is root's and writable by no one else: another's folder could
// hand the rollback other images. With blMake a missing one is made, and one
// that is not root's removed and made anew. The descriptor, or -1 with errno
// (EPERM for a folder that is not root's).
int UPDTBackupDirOpen(const char *szVolume, int blMake);
// Copies the patch's images to the boot partition and rebuilds its checksum
// file: 0, -1, or the run code of an unreadable version.
int UPDTInstallImages(const char *szPatchDir, int blReinstall);
int UPDTChecksumLineReplace(const char *szSource, const char *szTarget, const char *szPattern);
// Puts the images of the table back as they were before the install: 0, or -1
// when at least one was not restored.
int UPDTRestoreImages(const char *szVolume);
// Verifies the boot partition against its checksum file (nothing with -g): 0 or -1.
int DRAVBootVerifyPatch(int blGroup);
