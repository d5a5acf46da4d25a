#include "updater/configupdate/steps_internal.h"

int UpdateSmbConf(void) {
    // Both files are treated, whatever the first one gives.
    int defaults = UpdateSmbMaxProtocolRemove("/usr/drav/etc.defaults/smb.conf");
    int live = UpdateSmbMaxProtocolRemove("/usr/drav/etc/smb.conf");
    return defaults < 0 || live < 0 ? -1 : 0;
}
