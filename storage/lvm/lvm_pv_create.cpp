/*
 * Makes a device an LVM physical volume with pvcreate. "-ff" and "-y" override an existing group
 * membership and answer the prompts, so the device's earlier contents are given up.
 */
#include "storage/lvm/lvm_internal.h"

int DRAVLvmPvCreate(const char *szDevPath) {
    if (szDevPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    drav::lvm::Args args = {"/sbin/pvcreate", "-ff",           "-y",     "--metadatasize",
                            "512K",           drav::lvm::kEnd, szDevPath};
    if (drav::lvm::Run(args) == 0) return 0;
    QLIBC_LOG(LOG_ERR, "Failed to '%s'", drav::lvm::CommandText(args, " > /dev/null 2>&1").c_str());
    return -1;
}
