/*
 * Returns MoveInfoKey's result unchanged, after logging it on success too.
 */
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateNtpToNtpd(void) {
    int r = MoveInfoKey("run_ntpdate", "run_ntpd", "");
    UPDT_LIB_LOG("updater: %s, err=%d", "UpdateNtpToNtpd", r);
    return r;
}
