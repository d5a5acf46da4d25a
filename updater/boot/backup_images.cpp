#include <string>

#include "updater/boot/boot.h"

int UPDTBackupImages(const char *szVolume) {
    std::string dir = std::string(szVolume) + "/" + UPDT_BACKUP_DIR;
    // The volume comes from the command line: no shell sees it.
    if (QLIBCExec("/bin/mkdir", "-p", dir.c_str(), nullptr, nullptr) != 0) {
        UPDT_LOG("fail to create %s.", UPDT_BACKUP_DIR);
        return -1;
    }
    for (int i = 0; i < g_patchInfoCount; ++i) {
        const PATCHINFO &row = g_patchInfo[i];
        if (!row.fneedupdate) continue;
        // An image new with this patch has nothing to back up; any image that
        // is there must be saved, or a rollback could not bring it back.
        if (!g_imageState[i].blOnBoot) continue;
        std::string src = std::string(DRAV_BOOT_MOUNT) + "/" + row.file;
        if (QLIBCExec("/bin/cp", "-f", src.c_str(), dir.c_str(), nullptr) != 0) {
            UPDT_LOG("fail to backup images. %s", ("cp -f " + src + " " + dir).c_str());
            return -1;
        }
        g_imageState[i].blBackedUp = 1;
    }
    return 0;
}
