#include <sys/stat.h>

#include <string>

#include "updater/boot/boot.h"
#include "updater/checksum/checksum.h"

namespace {

// A boot partition that fails its own checksum file while the backup passes
// its own was left half-installed by a run that died: the backup is then the
// only whole copy of the old images and is kept as it is. An image that it
// lacks was not one of them, so a rollback removes it.
bool KeepsUnfinishedBackup(const std::string &dir) {
    if (DRAVChecksumVerify(DRAV_BOOT_MOUNT) == 0 || DRAVChecksumVerify(dir.c_str()) != 0)
        return false;
    UPDT_LOG("dravboot does not verify: an unfinished install, the images in %s are kept",
             dir.c_str());
    for (int i = 0; i < g_patchInfoCount; ++i) {
        if (!g_patchInfo[i].fneedupdate) continue;
        struct stat st;
        bool saved = lstat((dir + "/" + g_patchInfo[i].file).c_str(), &st) == 0;
        g_imageState[i].blBackedUp = saved;
        if (!saved) g_imageState[i].blOnBoot = 0;
    }
    return true;
}

}  // namespace

int UPDTBackupImages(const char *szVolume) {
    std::string dir = std::string(szVolume) + "/" + UPDT_BACKUP_DIR;
    // The volume comes from the command line: no shell sees it.
    if (QLIBCExec("/bin/mkdir", "-p", dir.c_str(), nullptr, nullptr) != 0) {
        UPDT_LOG("fail to create %s.", UPDT_BACKUP_DIR);
        return -1;
    }
    UPDTImageTempsRemove(dir.c_str());
    if (KeepsUnfinishedBackup(dir)) return 0;
    for (int i = 0; i < g_patchInfoCount; ++i) {
        const PATCHINFO &row = g_patchInfo[i];
        if (!row.fneedupdate) continue;
        // An image new with this patch has nothing to back up; any image that
        // is there must be saved, or a rollback could not bring it back.
        if (!g_imageState[i].blOnBoot) continue;
        std::string src = std::string(DRAV_BOOT_MOUNT) + "/" + row.file;
        // Synced before the install overwrites the only other copy.
        if (UPDTImageCopy(src.c_str(), dir.c_str(), row.file) != 0) {
            UPDT_LOG("fail to backup images. %s", ("cp -f " + src + " " + dir).c_str());
            return -1;
        }
        g_imageState[i].blBackedUp = 1;
    }
    return 0;
}
