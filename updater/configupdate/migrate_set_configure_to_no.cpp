#include "updater/configupdate/steps_internal.h"

int MigrateSetConfigureToNo(void) {
    // An appliance just installed by the web or the network installer keeps its state.
    if (QLIBCFileIsRegular("/.WEBINST_OK") || QLIBCFileIsRegular("/.GRINST_OK")) return 0;
    if (QLIBCINFOSetKeyValue("configured", "no") != 0) {
        UPDT_LIB_LOG("[%s] Failed to set 'configured' of /etc/dravinfo.conf to no",
                     "MigrateSetConfigureToNo");
        return -1;
    }
    UPDT_LIB_LOG("[%s] Success to set 'configured' of /etc/dravinfo.conf to no",
                 "MigrateSetConfigureToNo");
    return 0;
}
