/*
 * Applies UpdateBkpConf to the local, network and S3 backup settings in turn; the first failure is
 * logged and ends the step, leaving the later files untouched.
 */
#include "updater/configupdate/steps_internal.h"

int UpdateBackupConfs(void) {
    if (UpdateBkpConf("/etc/dravlocalbkp.conf") < 0) {
        UPDT_LIB_LOG("Failed to UpdateLocalBkpConf");
        return -1;
    }
    if (UpdateBkpConf("/etc/dravnetbkp.conf") < 0) {
        UPDT_LIB_LOG("Failed to UpdateNetBkpConf");
        return -1;
    }
    if (UpdateBkpConf("/etc/dravnetbkps3.conf") < 0) {
        UPDT_LIB_LOG("Failed to UpdateS3BkpConf");
        return -1;
    }
    return 0;
}
