/*
 * Rescans for physical volumes; on failure the log shows the tool's exit status, or -1 without
 * one.
 */
#include "storage/lvm/lvm_internal.h"

int DRAVLvmPvscan(void) {
    drav::lvm::Args args = {"/sbin/lvm", "pvscan"};
    int status = -1;
    if (drav::lvm::Run(args, nullptr, &status) == 0) return 0;
    QLIBC_LOG(LOG_ERR, "Failed to '%s', errno=[%d]",
              drav::lvm::CommandText(args, " > /dev/null 2>&1").c_str(), status);
    return -1;
}
