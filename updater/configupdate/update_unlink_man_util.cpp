/*
 * Removes manutil.conf. The result is logged on every run, success included, and returned
 * unchanged.
 */
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateUnlinkManUtil(void) {
    static const char kFile[] = "/usr/drav/etc/manutil.conf";
    int result = UnlinkIfPresent(kFile);
    if (result < 0) UPDT_LIB_LOG("Failed to update [%s], errno=%m", kFile);
    UPDT_LIB_LOG("%s, err: %d", "UpdateUnlinkManUtil", result);
    return result;
}
