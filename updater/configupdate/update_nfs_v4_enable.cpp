#include "updater/configupdate/steps_internal.h"

int UpdateNfsV4Enable(void) {
    static const char kFile[] = "/etc/nfs/drav_nfs_conf";
    if (!QLIBCFileIsRegular(kFile)) return 0;
    char value[4] = {0};
    // Only a missing or empty key is set; any value the user chose stays.
    if (QLIBCFileGetKeyValue(kFile, "nfsv4_enable", value, sizeof value, 0) != 0) return 0;
    if (QLIBCFileSetKeyValue(kFile, "nfsv4_enable", "yes", nullptr) < 0)
        UPDT_LIB_LOG("QLIBCFileSetKeyValue fail szFile=[%s], szKey=[%s], draverr=[0x%04X]", kFile,
                     "nfsv4_enable", QLIBCErrGet());
    return 0;
}
