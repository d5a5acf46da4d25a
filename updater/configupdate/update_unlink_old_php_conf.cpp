/*
 * Removes the old php.ini. The result is logged whether or not it failed, then returned.
 */
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateUnlinkOldPHPConf(void) {
    int result = UnlinkIfPresent("/usr/drav/etc/php.ini");
    if (result < 0) UPDT_LIB_LOG("Failed to remove /usr/drav/etc/php.ini, errno=(%m)");
    UPDT_LIB_LOG("%s, err: %d", "UpdateUnlinkOldPHPConf", result);
    return result;
}
