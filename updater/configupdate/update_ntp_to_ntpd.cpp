#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateNtpToNtpd(void) {
    int r = 0;
    char value[32] = {0};
    if (QLIBCFileGetKeyValue(kInfoFile, "run_ntpdate", value, sizeof value, 0) < 1) {
        UPDT_LIB_LOG("Failed to get run_ntpdate in /etc/dravinfo.conf.[0x%04X %s:%d]",
                     UPDT_ERR_STATE);
    } else {
        if (QLIBCFileSetKeyValue(kInfoFile, "run_ntpd", value, kQuotedPair) < 0) {
            UPDT_LIB_LOG("Failed to add run_ntpd in /etc/dravinfo.conf.[0x%04X %s:%d]",
                         UPDT_ERR_STATE);
            r = -1;
        }
        if (QLIBCFileRemoveKey(kInfoFile, "run_ntpdate") < 0) {
            UPDT_LIB_LOG("Failed to remove run_ntpdate in /etc/dravinfo.conf.[0x%04X %s:%d]",
                         UPDT_ERR_STATE);
            r = -1;
        }
    }
    UPDT_LIB_LOG("updater: %s, err=%d", "UpdateNtpToNtpd", r);
    return r;
}
