/*
 * Runs UpdateBackupSchedSetting over the first four entries of kKinds and returns 0 whatever they
 * gave. kWhat is read with the same index, so both tables must keep one order.
 */
#include "updater/configupdate/backup_internal.h"
#include "updater/configupdate/steps_internal.h"

using updt::backup::kKinds;

int UpdateBackupSchedules(void) {
    // Every file is tried, whatever the others gave.
    static const char *const kWhat[] = {"local backup.", "network backup.", "s3 backup",
                                        "lun backup"};
    for (int i = 0; i < 4; ++i) {
        if (UpdateBackupSchedSetting(kKinds[i].file, kKinds[i].program, kKinds[i].format) != 0)
            UPDT_LIB_LOG("UpdateBackupSchedSetting() failed, %s", kWhat[i]);
    }
    return 0;
}
