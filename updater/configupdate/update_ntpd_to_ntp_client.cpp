#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateNtpdToNtpClient(void) {
    int r = MoveInfoKey("run_ntpd", "run_ntp_client", " ");
    // The appliance no longer serves time, whatever the switch said.
    if (QLIBCFileSetKeyValue(kInfoFile, "run_ntp_server", "no", kQuotedPair) < 0) {
        LogInfoKeyFailure("add", "run_ntp_server", " ");
        r = -1;
    }
    return r;
}
