#include <cstring>

#include "storage/lvm/lvm_internal.h"

int DRAVLvmVgRemove(const char *szVgPath) {
    // The group's directory is removed recursively afterwards: only a path
    // that is one group directory of "/dev" is taken.
    if (szVgPath == nullptr || !std::string_view(szVgPath).starts_with("/dev/vg") ||
        !drav::lvm::IsGroupDir(szVgPath)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (drav::lvm::Run({"/sbin/vgremove", "-f", drav::lvm::kEnd, szVgPath}) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to vgremove '%s'", szVgPath);
        return -1;
    }
    if (drav::lvm::Run({"/bin/rm", "-rf", drav::lvm::kEnd, szVgPath}, nullptr, nullptr, {}, "rm") !=
        0) {
        QLIBC_LOG(LOG_ERR, "Failed to rm -rf '%s'", szVgPath);
        return -1;
    }
    return 0;
}
