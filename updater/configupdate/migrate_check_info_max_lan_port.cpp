/*
 * Copies "maxlanport" from the default information file over the live one, so that the live value
 * follows the installed defaults after an upgrade.
 */
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int MigrateCheckInfoMaxLanPort(void) {
    static const char kName[] = "MigrateCheckInfoMaxLanPort";
    char value[32] = {0};
    // Failure until the write has succeeded: the two failing branches only log, and all three meet
    // at the closing log line.
    int result = -1;
    if (QLIBCFileGetKeyValue(kDefaultsFile, "maxlanport", value, sizeof value, 0) < 1) {
        UPDT_LIB_LOG(
            "[%s] failed to get maxlanport from /etc.defaults/dravinfo.conf "
            "errno=" QLIBC_ERR_STATE_FMT,
            kName, QLIBC_ERR_STATE_ARGS);
    } else if (QLIBCFileSetKeyValue(kInfoFile, "maxlanport", value, kQuotedPair) < 0) {
        UPDT_LIB_LOG(
            "[%s] failed to set maxlanport(%s) into /etc/dravinfo.conf "
            "errno=" QLIBC_ERR_STATE_FMT,
            kName, value, QLIBC_ERR_STATE_ARGS);
    } else {
        result = 0;
    }
    UPDT_LIB_LOG("[%s] %s !", kName, result == 0 ? "Success" : "Failed");
    return result;
}
