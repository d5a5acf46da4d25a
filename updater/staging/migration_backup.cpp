/*
 * Copies the system patch files from the working directory into a folder on the system partition,
 * mounted for this at UPDT_MIGRATION_ROOT. The entry point fetches the names, then BackUp mounts
 * the partition, reports on space, and clears, recreates and fills the folder. Unmounting is left
 * to the entry point, so it also follows each early return of BackUp.
 */
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "include/drav_disk.h"
#include "updater/programs/programs.h"
#include "updater/analysis/analysis.h"
#include "updater/staging/staging.h"

namespace {

void BackUp(const char (*names)[UPDT_SYSTEM_PATCH_NAME], int count) {
    const char *dir = UPDT_MIGRATION_ROOT UPDT_MIGRATION_DIR;
    char dev[32];
    if (DRAVDiskSysDevicePathGet(dev, sizeof(dev)) != 0 ||
        UPDTMountRootPartition(dev, UPDT_MIGRATION_ROOT) != 0) {
        UPDT_LOG("fail to mount root partition at %s", UPDT_MIGRATION_ROOT);
        return;
    }
    struct statfs fs;
    if (statfs(UPDT_MIGRATION_ROOT, &fs) != 0) {
        UPDT_LOG("failed to statfs %s", UPDT_MIGRATION_ROOT);
        UPDT_LOG("not enough space for backup drav image.");
        return;
    }
    // The space is only reported: the copy is tried anyway.
    long long left = static_cast<long long>(fs.f_bsize) * static_cast<long long>(fs.f_bavail);
    bool counted = true;
    for (int i = 0; i < count && counted; ++i) {
        struct stat st;
        // One file that can't be examined ends the count and drops the space report, as the total
        // would be incomplete; the copy is still tried.
        if (stat(names[i], &st) != 0) {
            UPDT_LOG("can't stat file %s", names[i]);
            counted = false;
        } else {
            // st_blocks is in units of 512 bytes whatever the file system's block size, so 8
            // blocks take off 4096 bytes.
            left -= static_cast<long long>(st.st_blocks) * 512;
        }
    }
    if (counted && left < 0) UPDT_LOG("not enough space.");

    // Clearing first keeps images of an earlier run from staying beside the new ones; a failure
    // here is logged and the work goes on.
    if (int rc = UPDTSystem((std::string("/bin/rm -rf ") + dir).c_str()); rc != 0)
        UPDT_LOG("fail to clear drav boot folder (%s). WEXITSTATUS()=%d", dir, rc);
    const qlibc::dirs::Make make{.mode = 0777, .umasked = true};
    const qlibc::Fd dirFd(qlibc::dirs::OpenPath(dir, &make));
    if (!dirFd.Ok()) {
        UPDT_LOG("fail to create drav boot folder (%s). errno=%d", dir, errno);
        UPDT_LOG("fail to make drav boot folder (%s).", dir);
        return;
    }
    // The first failed copy ends the loop, and files copied before it stay in the folder.
    for (int i = 0; i < count; ++i) {
        qlibc::dirs::Place image;
        if (!qlibc::dirs::PlaceOf(names[i], &image) ||
            !qlibc::dirs::CopyFileAt(image.dir.Get(), image.name.c_str(), dirFd.Get(),
                                     image.name.c_str())) {
            UPDT_LOG("fail to backup image files. file(%s), to path(%s), errno=%d", names[i], dir,
                     errno);
            UPDT_LOG("fail to back up image to %s", dir);
            return;
        }
    }
    UPDT_LOG("successfully backup image for System Migration in path (%s).", dir);
}

}  // namespace

void UPDTMigrationBackup(void) {
    char names[1024];
    int count = 0;
    if (DRAVSystemPatchFileGet(names, sizeof(names), &count) != 0) {
        UPDT_LOG("fail to get system patch file names");
        return;
    }
    // The flat buffer is read as rows of 64 bytes, so name i starts at byte i * 64 and ten names
    // take 640 of the 1024.
    BackUp(reinterpret_cast<const char(*)[UPDT_SYSTEM_PATCH_NAME]>(names), count);
    (void)UPDTUmountForce(UPDT_MIGRATION_ROOT);
}
