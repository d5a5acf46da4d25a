/*
 * Removes one logical volume with lvremove, after checking that the name stays inside its group.
 * "-f" skips the confirmation, which nobody could answer here.
 */
#include <string>

#include "storage/lvm/lvm_internal.h"

int DRAVLvmLvRemove(const char *szVgPath, const char *szLvName) {
    if (szVgPath == nullptr || szLvName == nullptr || !drav::lvm::IsVolumeName(szLvName)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (drav::lvm::Run(
            {"/sbin/lvremove", "-f", drav::lvm::kEnd, std::string(szVgPath) + "/" + szLvName}) == 0)
        return 0;
    QLIBC_LOG(LOG_ERR, "Failed to lvremove %s/%s", szVgPath, szLvName);
    return -1;
}
