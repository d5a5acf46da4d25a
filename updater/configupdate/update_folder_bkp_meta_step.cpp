/*
 * Runs UpdateFolderBkpMeta and turns any non-zero result into -1.
 */
#include "updater/configupdate/steps_internal.h"

int UpdateFolderBkpMetaStep(void) {
    if (UpdateFolderBkpMeta() != 0) {
        UPDT_LIB_LOG("Fail to update folder base metadata");
        return -1;
    }
    return 0;
}
