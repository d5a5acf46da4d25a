#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "updater/boot/boot.h"

int UPDTRestoreImages(const char *szVolume) {
    int result = 0;
    // The backup read through the folder the walk entered, so that a link
    // planted at it or on the way never puts another file on the boot
    // partition.
    const std::string backupDir = std::string(szVolume) + "/" + UPDT_BACKUP_DIR;
    const qlibc::Fd backupFd(UPDTBackupDirOpen(szVolume, 0));
    const std::string walked = qlibc::proc::FdPath(backupFd.Get());
    for (int i = 0; i < g_patchInfoCount; ++i) {
        const PATCHINFO &row = g_patchInfo[i];
        if (!row.fneedupdate) continue;
        std::string backup = walked + "/" + row.file;
        bool ok;
        if (g_imageState[i].blBackedUp) {
            if (!backupFd.Ok()) UPDT_LOG("fail to enter %s [%m]", backupDir.c_str());
            // Whole at every instant: a rollback that dies leaves no image cut short.
            ok = backupFd.Ok() && UPDTImageCopy(backup.c_str(), DRAV_BOOT_MOUNT, row.file) == 0;
        } else if (!g_imageState[i].blOnBoot) {
            // New with this patch: it goes again (the install may not have reached it),
            // through the mount point opened as root's own folder.
            const qlibc::Fd boot(qlibc::dirs::OpenRootDir(DRAV_BOOT_MOUNT));
            ok = boot.Ok() && (unlinkat(boot.Get(), row.file, 0) == 0 || errno == ENOENT);
        } else {
            // There before the install but not backed up by this run (-g): what
            // is there now is the only copy left, so it stays.
            UPDT_LOG("No backup of [%s], left on dravboot", row.file);
            result = -1;
            continue;
        }
        if (!ok) {
            UPDT_LOG("Restore [%s] fail, remove it from dravboot", row.file);
            result = -1;
        }
    }
    qlibc::file::SyncDir(DRAV_BOOT_MOUNT);  // the removals too
    return result;
}
