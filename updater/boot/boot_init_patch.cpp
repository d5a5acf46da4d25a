/*
 * Walks the image table once, setting the flags that backup and install act on. A row the patch
 * carries takes its space from the patch's file, another row from the image on the boot partition,
 * or 0 when there is none. The first failure ends the walk.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "updater/boot/boot.h"

namespace {

uint32_t Occupied(const struct stat &st) {
    // Counts allocated blocks, not file length: 1000 bytes held in one 4096-byte block give 8 *
    // 512 = 4096.
    return static_cast<uint32_t>(st.st_blocks * 512);
}

}  // namespace

int DRAVBootInitPatch(void) {
    for (int i = 0; i < g_patchInfoCount; ++i) {
        PATCHINFO &row = g_patchInfo[i];
        char onBoot[256];
        snprintf(onBoot, sizeof(onBoot), "%s/%s", DRAV_BOOT_MOUNT, row.file);
        struct stat bootSt;
        bool bootExists = lstat(onBoot, &bootSt) == 0;
        // Saved because the stat below can overwrite errno; it tells an absent image from one that
        // could not be examined.
        int bootErrno = errno;
        // Known before anything is copied: the rollback removes only images
        // that were not there.
        g_imageState[i].blOnBoot = bootExists;
        g_imageState[i].blBackedUp = 0;

        struct stat st;
        if (stat(row.file, &st) != 0 && errno == ENOENT) {
            row.fneedupdate = 0;
            if (row.required) {
                UPDT_LOG("Lake of %s for upgrade", row.file);
                return -1;
            }
            if (!bootExists && bootErrno != ENOENT) {
                UPDT_LOG("Failed to stat file %s", onBoot);
                return -1;
            }
            row.datalen = bootExists ? Occupied(bootSt) : 0;
            continue;
        }
        if (stat(row.file, &st) != 0) {
            QLIBC_LOG_OP(LOG_ERR, "DRAVBootInitPatch", ": failed to stat file %s", row.file);
            return -1;
        }
        row.datalen = Occupied(st);
        row.fneedupdate = 1;
    }
    return 0;
}
