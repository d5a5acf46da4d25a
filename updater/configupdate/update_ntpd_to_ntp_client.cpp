#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateNtpdToNtpClient(void) {
    int r = 0;
    char value[32] = {0};
    if (QLIBCFileGetKeyValue(kInfoFile, "run_ntpd", value, sizeof value, 0) < 1) {
        UPDT_LIB_LOG("Failed to get run_ntpd in /etc/dravinfo.conf. [0x%04X %s:%d]",
                     UPDT_ERR_STATE);
    } else {
        if (QLIBCFileSetKeyValue(kInfoFile, "run_ntp_client", value, kQuotedPair) < 0) {
            UPDT_LIB_LOG("Failed to add run_ntp_client in /etc/dravinfo.conf. [0x%04X %s:%d]",
                         UPDT_ERR_STATE);
            r = -1;
        }
        if (QLIBCFileRemoveKey(kInfoFile, "run_ntpd") < 0) {
            UPDT_LIB_LOG("Failed to remove run_ntpd in /etc/dravinfo.conf. [0x%04X %s:%d]",
                         UPDT_ERR_STATE);
            r = -1;
        }
    }
    if (QLIBCFileSetKeyValue(kInfoFile, "run_ntp_server", "no", kQuotedPair) < 0) {
        UPDT_LIB_LOG("Failed to add run_ntp_server in /etc/dravinfo.conf. [0x%04X %s:%d]",
                     UPDT_ERR_STATE);
        r = -1;
    }
    return r;
}
