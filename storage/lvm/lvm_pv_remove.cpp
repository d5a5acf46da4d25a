/*
 * Wipes the LVM label of a device; "-ff" does so even while a group still uses it, "-y" answers
 * the prompt.
 */
#include "storage/lvm/lvm_internal.h"

int DRAVLvmPvRemove(const char *szDevPath) {
    if (szDevPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (drav::lvm::Run({"/sbin/pvremove", "-ff", "-y", drav::lvm::kEnd, szDevPath}) == 0) return 0;
    QLIBC_LOG(LOG_ERR, "Failed to pvremove '%s'", szDevPath);
    return -1;
}
