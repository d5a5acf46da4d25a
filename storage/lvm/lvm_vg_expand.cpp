/*
 * Adds a physical volume to an existing group with vgextend, which takes the first name as the
 * group and the rest as volumes.
 */
#include "storage/lvm/lvm_internal.h"

int DRAVLvmVgExpand(const char *szVgPath, const char *szPvPath) {
    if (szVgPath == nullptr || szPvPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    drav::lvm::Args args = {"/sbin/vgextend", drav::lvm::kEnd, szVgPath, szPvPath};
    if (drav::lvm::Run(args) == 0) return 0;
    QLIBC_LOG(LOG_ERR, "Failed to do '%s'",
              drav::lvm::CommandText(args, " > /dev/null 2>&1").c_str());
    return -1;
}
