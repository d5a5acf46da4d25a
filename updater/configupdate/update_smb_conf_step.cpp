/*
 * Passes on UpdateSmbConf's result unchanged, so a failure on either smb.conf gives -1.
 */
#include "updater/configupdate/steps_internal.h"

int UpdateSmbConfStep(void) {
    return UpdateSmbConf();
}
