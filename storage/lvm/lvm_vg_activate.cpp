/*
 * Activates one volume group, or all of them when szVgPath is null, through vgchange; its output
 * is dropped.
 */
#include "storage/lvm/lvm_internal.h"

int DRAVLvmVgActivate(const char *szVgPath) {
    // Without a group every group is activated.
    drav::lvm::Args args = {"/sbin/vgchange", "-ay"};
    if (szVgPath != nullptr) args.insert(args.end(), {drav::lvm::kEnd, szVgPath});
    if (drav::lvm::Run(args) == 0) return 0;
    QLIBC_LOG(LOG_ERR, "Failed to do '%s'",
              drav::lvm::CommandText(args, " > /dev/null 2>&1").c_str());
    return -1;
}
