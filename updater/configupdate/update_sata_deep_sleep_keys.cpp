#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateSataDeepSleepKeys(void) {
    char value[8] = {0};
    // Only a model whose defaults lack the switch loses the live keys.
    if (QLIBCFileGetKeyValue(kDefaultsFile, "sata_deep_sleep_en", value, sizeof value, 0) != 0)
        return 0;
    if (QLIBCFileRemoveKey(kInfoFile, "sata_deep_sleep_en") < 0)
        UPDT_LIB_LOG("Failed to QLIBCFiIleRemoveKey: %s", "sata_deep_sleep_en");
    if (QLIBCFileRemoveKey(kInfoFile, "satadeepsleeptimer") < 0)
        UPDT_LIB_LOG("Failed to QLIBCFileRemoveKey: %s", "satadeepsleeptimer");
    return 0;
}
