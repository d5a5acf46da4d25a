#include <sys/stat.h>

#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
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

bool IsRootsOwn(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_uid == 0 && (st.st_mode & 022) == 0;
}

}  // namespace

int UPDTBackupDirOpen(const char *szVolume, int blMake) {
    const qlibc::dirs::Make make{.mode = 0755, .uid = 0, .gid = 0, .umasked = true};
    const qlibc::Fd volume(qlibc::dirs::OpenPath(szVolume, blMake ? &make : nullptr));
    if (!volume.Ok()) return -1;
    qlibc::Fd dir(qlibc::dirs::OpenEntry(volume.Get(), UPDT_BACKUP_DIR, blMake ? &make : nullptr));
    if (dir.Ok() && IsRootsOwn(dir.Get())) return dir.Release();
    if (!dir.Ok() || !blMake) {
        if (dir.Ok()) errno = EPERM;
        return -1;
    }
    UPDT_LOG("%s/%s is not root's own: made anew", szVolume, UPDT_BACKUP_DIR);
    dir.Reset();
    if (!qlibc::dirs::RemoveTree(volume.Get(), UPDT_BACKUP_DIR)) return -1;
    bool made = false;
    dir = qlibc::dirs::OpenEntry(volume.Get(), UPDT_BACKUP_DIR, &make, &made);
    if (dir.Ok() && made && IsRootsOwn(dir.Get())) return dir.Release();
    errno = EPERM;  // planted again meanwhile
    return -1;
}

int UPDTBackupImages(const char *szVolume) {
    std::string dir = std::string(szVolume) + "/" + UPDT_BACKUP_DIR;
    // Made as "mkdir -p" makes it, but never through a link on the way or at
    // the backup's name: the images would be written wherever one led.
    const qlibc::Fd backup(UPDTBackupDirOpen(szVolume, 1));
    if (!backup.Ok()) {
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
