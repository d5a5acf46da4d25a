/*
 * Leaves the upgrade to DRAVShareRecycleConfUpgrade and turns a negative result into a log line
 * and -1.
 */
#include "drav_share.h"
#include "updater/configupdate/steps_internal.h"

int UpdateRecycleBinConf(void) {
    if (DRAVShareRecycleConfUpgrade() >= 0) return 0;
    const char *szFile = QLIBCErrGetFile();
    UPDT_LIB_LOG("Upgrade recycle bin conf failed. [0x%04X %s:%d]", QLIBCErrGet(),
                 szFile != nullptr ? szFile : "", QLIBCErrGetLine());
    return -1;
}
