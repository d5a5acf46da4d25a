#include "updater/boot/boot.h"
#include "updater/checksum/checksum.h"

int DRAVBootVerifyPatch(int blGroup) {
    if (blGroup) return 0;
    if (DRAVChecksumVerify(DRAV_BOOT_MOUNT) != 0) {
        qlibc::Log(LOG_ERR, "%s(%d): fail to copy checksum file.", "DRAVBootVerifyPatch", __LINE__);
        return -1;
    }
    return 0;
}
