/*
 * Grows a logical volume with lvextend, either to a given size in megabytes or, for size 0, by a
 * share of the group. The tool's output stays in /var/log/lv_log_expand.
 */
#include <string>

#include "storage/lvm/lvm_internal.h"

int DRAVLvmLvExpand(const char *szVgPath, const char *szLvName, uint64_t ullSizeMB) {
    if (szVgPath == nullptr || szLvName == nullptr || !drav::lvm::IsVolumeName(szLvName)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    drav::lvm::Args args = {"/sbin/lvextend", "--alloc", "inherit"};
    if (ullSizeMB != 0) {
        // No '+' before the number makes it the new total size, not an increment: 2048 becomes
        // "2048M".
        args.push_back("--size");
        args.push_back(std::to_string(ullSizeMB) + "M");
    } else {
        // No size: the volume takes every free extent of the group.
        args.push_back("-l100%VG");
    }
    args.push_back(drav::lvm::kEnd);
    args.push_back(std::string(szVgPath) + "/" + szLvName);
    if (drav::lvm::Run(args, "/var/log/lv_log_expand") == 0) return 0;
    QLIBC_LOG(LOG_ERR, "Failed to do '%s'",
              drav::lvm::CommandText(args, " > /var/log/lv_log_expand 2>&1").c_str());
    return -1;
}
