/*
 * Verifies the boot partition against the checksum file lying there; a nonzero blGroup skips the
 * check.
 */
#include "updater/boot/boot.h"
#include "updater/checksum/checksum.h"

int DRAVBootVerifyPatch(int blGroup) {
    if (blGroup) return 0;
    if (DRAVChecksumVerify(DRAV_BOOT_MOUNT) != 0) {
        QLIBC_LOG_OP(LOG_ERR, "DRAVBootVerifyPatch", ": fail to copy checksum file.");
        return -1;
    }
    return 0;
}
